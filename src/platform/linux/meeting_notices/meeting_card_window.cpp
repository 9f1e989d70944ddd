#include "platform/linux/meeting_notices/meeting_card_window.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/window_corners.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* meetingCardLabel(const QString& text, const QString& name, double size, bool strong, ColorRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(AppleTypography::role(strong ? AppleTypography::semibold() : AppleTypography::regular(), size).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(role));
    label->setPalette(palette);
    return label;
}

} // namespace

MeetingCardWindow::MeetingCardWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("meetingCardWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    keepWindowCornersRound(this, currentTokens().radii.large);
    setWindowTitle(QStringLiteral("Tolvik"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _autoClose.setSingleShot(true);
    connect(&_autoClose, &QTimer::timeout, this, &MeetingCardWindow::dismissed);
}

void MeetingCardWindow::setCard(const MeetingCard& card)
{
    _card = card;
    rebuild();
    _autoClose.stop();
    if (card.closeAfterMs)
        _autoClose.start(int(std::clamp<qint64>(*card.closeAfterMs, 0, 86'400'000)));
}

void MeetingCardWindow::rebuild()
{
    // A click on the old rows may be what asked for new ones: they go once that click returns.
    if (_content) {
        _content->hide();
        layout()->removeWidget(_content);
        _content->deleteLater();
    }
    _content = new QWidget(this);
    layout()->addWidget(_content);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(16, 14, 12, 14);
    column->setSpacing(8);

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(meetingCardLabel(_card.title, QStringLiteral("meetingCard.title"), 14, true, ColorRole::TextPrimary,
                                     _content),
                    1);
    auto* close = new AppIconButton(glyphs::kX, QStringLiteral("Close"), _content);
    close->setObjectName(QStringLiteral("meetingCard.close"));
    close->setBoxSize(22);
    close->setIconSize(12);
    connect(close, &AppInteraction::tapped, this, &MeetingCardWindow::dismissed);
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* bodyRow = new QHBoxLayout();
    bodyRow->setSpacing(6);
    bodyRow->addWidget(meetingCardLabel(_card.body, QStringLiteral("meetingCard.body"), 12.5, false,
                                        ColorRole::TextSecondary, _content),
                       1);
    if (_card.link) {
        auto* link = new AppButton(*_card.link, _content);
        link->setObjectName(QStringLiteral("meetingCard.link"));
        link->setVariant(AppButtonVariant::link);
        link->setSize(AppButtonSize::xs);
        connect(link, &AppInteraction::tapped, this, [this] { Q_EMIT actionChosen(QStringLiteral("link")); });
        bodyRow->addWidget(link, 0, Qt::AlignTop);
    }
    column->addLayout(bodyRow);

    for (const CardPick& pick : _card.picks) {
        QList<AppMenuField::Entry> entries;
        QVariant checked;
        for (const CardOption& option : pick.options) {
            entries.append({option.id, option.label});
            if (option.checked)
                checked = option.id;
        }
        const QString key = pick.key;
        auto* field = new AppMenuField(
            entries, checked,
            [this, key](const QVariant& value) { Q_EMIT optionPicked(key, value.toString()); }, pick.label, _content);
        field->setObjectName(QStringLiteral("meetingCard.pick.") + pick.key);
        column->addWidget(field);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    if (_card.aside) {
        auto* aside = new AppButton(_card.aside->label, _content);
        aside->setObjectName(QStringLiteral("meetingCard.aside"));
        aside->setVariant(AppButtonVariant::ghost);
        aside->setSize(AppButtonSize::sm);
        connect(aside, &AppInteraction::tapped, this, [this, id = _card.aside->id] { Q_EMIT actionChosen(id); });
        buttons->addWidget(aside);
    }
    buttons->addStretch(1);
    for (const CardAction& action : _card.actions) {
        auto* button = new AppButton(action.label, _content);
        button->setObjectName(QStringLiteral("meetingCard.action.") + action.id);
        button->setVariant(action.primary ? AppButtonVariant::primary : AppButtonVariant::outline);
        button->setSize(AppButtonSize::sm);
        connect(button, &AppInteraction::tapped, this, [this, id = action.id] { Q_EMIT actionChosen(id); });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    setAccessibleName(_card.title);
    adjustSize();
}

void MeetingCardWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    adjustSize();
    move(area.right() - width() - 16, area.top() + 16);
}

void MeetingCardWindow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(tokens.color(ColorRole::RaisedSurface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

void MeetingCardWindow::mousePressEvent(QMouseEvent* event)
{
    _dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void MeetingCardWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - _dragFrom);
    QWidget::mouseMoveEvent(event);
}

} // namespace tolvik
