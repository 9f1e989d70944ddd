#include "widgets/chat/actions/failed_send_sheet.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/send_refusal_text.h"
#include "widgets/chat/transcript/message_marks.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/text/themed_label.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {
namespace {

// One full-width action of the sheet: its label and, at the end, its glyph.
class FailedSendActionRow : public QWidget
{
public:
    FailedSendActionRow(const QString& label, MessageMark mark, bool destructive, QWidget* parent)
        : QWidget(parent), _label(label), _mark(mark), _destructive(destructive)
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
        setFixedHeight(56);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), t.ink(InkStep::ink05));
        const QColor ink = _destructive ? t.color(ColorRole::Error) : t.color(ColorRole::TextPrimary);
        QFont f = AppleTypography::role(AppleTypography::regular(), 16).toFont();
        p.setFont(f);
        p.setPen(ink);
        p.drawText(rect().adjusted(20, 0, -48, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
        paintMessageMark(p, QRectF(width() - 40, (height() - 20) / 2.0, 20, 20), _mark, ink);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && onTap)
            onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    QString _label;
    MessageMark _mark;
    bool _destructive;
};

// The rounded box that holds the two actions.
class FailedSendActionBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& t = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.color(ColorRole::Surface));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        p.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), t.color(ColorRole::Border));
    }
};

} // namespace

FailedSendSheet::FailedSendSheet(const std::optional<QString>& refusal, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("failed_send_sheet"));
    if (refusal)
        _refusalText = sendRefusalDisplayText(*refusal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(12, 4, 12, 8);
    header->setSpacing(2);
    // The sheet can stay up across a change of the text size: its texts follow it.
    auto* title = new ThemedLabel(
        headerText(), [] { return AppleTypography::role(AppleTypography::semibold(), 16).toFont(); }, nullptr, this);
    title->setObjectName(QStringLiteral("failed_send_title"));
    header->addWidget(title);
    if (!_refusalText.isEmpty()) {
        auto* reason = new ThemedLabel(
            _refusalText, [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
            [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
        reason->setObjectName(QStringLiteral("failed_send_reason"));
        reason->setWordWrap(true);
        header->addWidget(reason);
    }
    column->addLayout(header);

    auto* box = new FailedSendActionBox(this);
    auto* actions = new QVBoxLayout(box);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(1);
    auto* again = new FailedSendActionRow(QStringLiteral("Send again"), MessageMark::retry, false, box);
    again->setObjectName(QStringLiteral("failed_send_again"));
    again->onTap = [this] { Q_EMIT sendAgainChosen(); };
    auto* remove = new FailedSendActionRow(QStringLiteral("Delete"), MessageMark::trash, true, box);
    remove->setObjectName(QStringLiteral("failed_send_delete"));
    remove->onTap = [this] { Q_EMIT deleteChosen(); };
    actions->addWidget(again);
    actions->addWidget(remove);
    column->addWidget(box);
}

PanelRoute* openFailedSendSheet(QWidget* context, const std::optional<QString>& refusal, FailedSendChoices choices)
{
    auto* sheet = new FailedSendSheet(refusal);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.title = FailedSendSheet::headerText();
    PanelRoute* route = PanelRoute::open(context, sheet, options);
    QPointer<PanelRoute> guard(route);
    QObject::connect(sheet, &FailedSendSheet::sendAgainChosen, sheet, [guard, choices] {
        if (guard)
            guard->dismiss();
        if (choices.sendAgain)
            choices.sendAgain();
    });
    QObject::connect(sheet, &FailedSendSheet::deleteChosen, sheet, [guard, choices] {
        if (guard)
            guard->dismiss();
        if (choices.remove)
            choices.remove();
    });
    return route;
}

QCoro::Task<void> runWithFailureNotice(QPointer<QWidget> context, std::function<QCoro::Task<void>()> work,
                                       std::function<bool()> sameAccount, QString failureText)
{
    // Where to tell the user is found before the wait: the row may be gone after it.
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(context.data());
    bool failed = false;
    try {
        co_await work();
    } catch (const std::exception&) {
        failed = true;
    }
    if (!failed || !snacks)
        co_return;
    if (sameAccount && !sameAccount())
        co_return;
    snacks->show({failureText});
}

QCoro::Task<void> discardFailedSend(QPointer<QWidget> context, std::function<QCoro::Task<void>()> discard,
                                    std::function<bool()> sameAccount)
{
    return runWithFailureNotice(std::move(context), std::move(discard), std::move(sameAccount),
                                QString::fromLatin1(kDiscardFailedText));
}

} // namespace tolvik
