#include "widgets/community/pulse_update_parts.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/format/chat_time_format.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

QString pulseUpdateByline(const PulseEntry& entry, Instant now)
{
    QString line;
    if (entry.update) {
        line = entry.update->sourceName;
        if (entry.update->roomName && !entry.update->roomName->isEmpty())
            line += QStringLiteral(" \u00B7 ") + *entry.update->roomName;
    }
    return line + QStringLiteral(" \u00B7 ") + formatRelativeTime(entry.at, now);
}

PulseReplies::PulseReplies(qint64 count, QWidget* parent) : QWidget(parent), _count(count)
{
    setObjectName(QStringLiteral("pulse-replies"));
    setAccessibleName(QString::number(count));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

QSize PulseReplies::sizeHint() const
{
    const QFontMetrics metrics(AppleTypography::captionStyle().toFont());
    return {12 + 4 + metrics.horizontalAdvance(QString::number(_count)) + 1, std::max(14, metrics.height())};
}

void PulseReplies::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = currentTokens().ink(40);
    paintAppGlyph(painter, QRectF(0, (height() - 12) / 2.0, 12, 12), communityglyphs::kReply, 12, ink);
    painter.setFont(AppleTypography::captionStyle().toFont());
    painter.setPen(ink);
    painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, QString::number(_count));
}

PulseSourceMark::PulseSourceMark(int size, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pulse-source-mark"));
    setFixedSize(size, size);
    repaintOnThemeChange(this);
}

void PulseSourceMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.ink(8));
    painter.drawEllipse(QRectF(rect()));
    paintAppGlyph(painter, QRectF((width() - 14) / 2.0, (height() - 14) / 2.0, 14, 14), communityglyphs::kSource, 14,
                  tokens.ink(50));
}

PulseSourcesButtons::PulseSourcesButtons(Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), _centred(alignment & Qt::AlignHCenter)
{
    setObjectName(QStringLiteral("pulse-sources-buttons"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const auto make = [this](const QString& label, const QString& text, const char* key) {
        auto* button = new AppButton(label, this);
        button->setObjectName(QString::fromLatin1(key));
        button->setVariant(AppButtonVariant::outline);
        button->setSize(AppButtonSize::sm);
        button->setIcon(communityglyphs::kSparkles);
        connect(button, &AppButton::tapped, this, [this, text] { ask(text); });
        return button;
    };
    _add = make(QStringLiteral("Add a source"), QString::fromLatin1(kAddText), "pulse-add-source");
    _manage = make(QStringLiteral("Manage sources"), QString::fromLatin1(kManageText), "pulse-manage-sources");
}

int PulseSourcesButtons::oneLineWidth() const
{
    return _add->sizeHint().width() + kGap + _manage->sizeHint().width();
}

int PulseSourcesButtons::heightForWidth(int width) const
{
    const int add = _add->sizeHint().height();
    const int manage = _manage->sizeHint().height();
    return width >= oneLineWidth() ? std::max(add, manage) : add + kGap + manage;
}

QSize PulseSourcesButtons::sizeHint() const
{
    return {oneLineWidth(), heightForWidth(oneLineWidth())};
}

QSize PulseSourcesButtons::minimumSizeHint() const
{
    // Too narrow for both side by side, the second goes under the first.
    const int widest = std::max(_add->sizeHint().width(), _manage->sizeHint().width());
    return {widest, heightForWidth(widest)};
}

void PulseSourcesButtons::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

bool PulseSourcesButtons::event(QEvent* event)
{
    // A button's size changed (its loading state): the parent hears of it and both are placed again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeButtons();
    }
    return QWidget::event(event);
}

void PulseSourcesButtons::placeButtons()
{
    const QSize add = _add->sizeHint();
    const QSize manage = _manage->sizeHint();
    const auto start = [this](int used) { return _centred ? std::max(0, (width() - used) / 2) : 0; };
    if (width() >= oneLineWidth()) {
        const int x = start(oneLineWidth());
        _add->setGeometry(x, 0, add.width(), add.height());
        _manage->setGeometry(x + add.width() + kGap, 0, manage.width(), manage.height());
    } else {
        _add->setGeometry(start(add.width()), 0, add.width(), add.height());
        _manage->setGeometry(start(manage.width()), add.height() + kGap, manage.width(), manage.height());
    }
}

void PulseSourcesButtons::ask(const QString& text)
{
    if (_sending)
        return;
    Q_EMIT askRequested(text);
}

void PulseSourcesButtons::setSending(const std::optional<QString>& text)
{
    _sending = text;
    _add->setLoading(text == QString::fromLatin1(kAddText));
    _manage->setLoading(text == QString::fromLatin1(kManageText));
    _add->setInteractionEnabled(!text);
    _manage->setInteractionEnabled(!text);
}

PulseSourcesAsk::PulseSourcesAsk(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pulse-sources-ask"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto* title = new ThemedLabel(
        QStringLiteral("Want something else in here?"), [] { return AppleTypography::role(600, 12).toFont(); },
        [] { return currentTokens().ink(90); }, this);
    column->addWidget(title);
    auto* line = new ThemedLabel(
        QStringLiteral("Wendo can follow a site, a newsletter or one of your tools, for everyone or for a group."),
        [] { return AppleTypography::captionStyle().toFont(); }, [] { return currentTokens().ink(60); }, this);
    line->setWordWrap(true);
    column->addWidget(line);
    _buttons = new PulseSourcesButtons(Qt::AlignLeft, this);
    column->addWidget(_buttons);
}

} // namespace tolvik
