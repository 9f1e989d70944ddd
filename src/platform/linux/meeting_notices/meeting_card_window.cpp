#include "platform/linux/meeting_notices/meeting_card_window.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {

namespace {

constexpr int kMeetingCardScreenInset = 16;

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

// A card's button painted from the tokens: filled for the primary action, outlined for the
// others, text only for the link, the aside and the close key.
class MeetingCardButton final : public QAbstractButton
{
public:
    enum class Look { primary, outline, text, link, close };

    MeetingCardButton(const QString& label, Look look, QWidget* parent) : QAbstractButton(parent), _look(look)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(AppleTypography::role(look == Look::text ? AppleTypography::regular() : AppleTypography::semibold(),
                                      look == Look::close ? 14 : 12.5)
                    .toFont());
        setAccessibleName(look == Look::close ? QStringLiteral("Close") : label);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        if (_look == Look::close)
            return {22, 22};
        const bool plain = _look == Look::text || _look == Look::link;
        return {metrics.horizontalAdvance(text()) + (plain ? 8 : 24), 30};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor ink = tokens.color(ColorRole::TextPrimary);
        if (_look == Look::primary) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.color(ColorRole::Accent));
            painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
            ink = tokens.color(ColorRole::OnAccent);
        } else if (_look == Look::outline) {
            // The separator colour vanishes on the dark card: a faint ink outline reads in both.
            QColor edge = tokens.color(ColorRole::TextSecondary);
            edge.setAlphaF(0.35);
            painter.setPen(QPen(edge, 1));
            painter.setBrush(underMouse() ? tokens.color(ColorRole::Surface) : Qt::transparent);
            painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        } else if (_look == Look::close) {
            ink = tokens.color(ColorRole::TextSecondary);
        } else if (_look == Look::link) {
            ink = tokens.color(ColorRole::Accent);
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, _look == Look::close ? QStringLiteral("\u00d7") : text());
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    Look _look;
};

// An option menu: the pick's label over the toolkit's combo box in the card's colours.
QWidget* meetingCardPick(const CardPick& pick, QWidget* parent, std::function<void(const QString&)> picked)
{
    const AppTokens& tokens = currentTokens();
    auto* cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("meetingCard.pick.") + pick.key);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(meetingCardLabel(pick.label, QStringLiteral("meetingCard.pickLabel"), 11.5, true,
                                       ColorRole::TextSecondary, cell));
    auto* menu = new QComboBox(cell);
    menu->setObjectName(QStringLiteral("meetingCard.menu.") + pick.key);
    menu->setFont(AppleTypography::role(AppleTypography::regular(), 12.5).toFont());
    QPalette palette = menu->palette();
    palette.setColor(QPalette::Button, tokens.color(ColorRole::Surface));
    palette.setColor(QPalette::Base, tokens.color(ColorRole::Surface));
    palette.setColor(QPalette::ButtonText, tokens.color(ColorRole::TextPrimary));
    palette.setColor(QPalette::Text, tokens.color(ColorRole::TextPrimary));
    palette.setColor(QPalette::Highlight, tokens.color(ColorRole::Accent));
    palette.setColor(QPalette::HighlightedText, tokens.color(ColorRole::OnAccent));
    menu->setPalette(palette);
    for (const CardOption& option : pick.options) {
        menu->addItem(option.label, option.id);
        if (option.checked)
            menu->setCurrentIndex(menu->count() - 1);
    }
    // Only the user's choice is told, not the menu being filled.
    QObject::connect(menu, &QComboBox::activated, cell,
                     [menu, picked = std::move(picked)](int index) { picked(menu->itemData(index).toString()); });
    column->addWidget(menu);
    return cell;
}

} // namespace

MeetingCardWindow::MeetingCardWindow(QWidget* parent)
    : FloatingCardWindow({Qt::Tool}, kMeetingCardScreenInset, parent)
{
    setObjectName(QStringLiteral("meetingCardWindow"));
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
    auto* close = new MeetingCardButton(QString(), MeetingCardButton::Look::close, _content);
    close->setObjectName(QStringLiteral("meetingCard.close"));
    connect(close, &QAbstractButton::clicked, this, &MeetingCardWindow::dismissed);
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* bodyRow = new QHBoxLayout();
    bodyRow->setSpacing(6);
    bodyRow->addWidget(meetingCardLabel(_card.body, QStringLiteral("meetingCard.body"), 12.5, false,
                                        ColorRole::TextSecondary, _content),
                       1);
    if (_card.link) {
        auto* link = new MeetingCardButton(*_card.link, MeetingCardButton::Look::link, _content);
        link->setObjectName(QStringLiteral("meetingCard.link"));
        connect(link, &QAbstractButton::clicked, this, [this] { Q_EMIT actionChosen(QStringLiteral("link")); });
        bodyRow->addWidget(link, 0, Qt::AlignTop);
    }
    column->addLayout(bodyRow);

    for (const CardPick& pick : _card.picks) {
        const QString key = pick.key;
        column->addWidget(meetingCardPick(pick, _content, [this, key](const QString& option) { Q_EMIT optionPicked(key, option); }));
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    if (_card.aside) {
        auto* aside = new MeetingCardButton(_card.aside->label, MeetingCardButton::Look::text, _content);
        aside->setObjectName(QStringLiteral("meetingCard.aside"));
        connect(aside, &QAbstractButton::clicked, this, [this, id = _card.aside->id] { Q_EMIT actionChosen(id); });
        buttons->addWidget(aside);
    }
    buttons->addStretch(1);
    for (const CardAction& action : _card.actions) {
        auto* button = new MeetingCardButton(
            action.label, action.primary ? MeetingCardButton::Look::primary : MeetingCardButton::Look::outline, _content);
        button->setObjectName(QStringLiteral("meetingCard.action.") + action.id);
        connect(button, &QAbstractButton::clicked, this, [this, id = action.id] { Q_EMIT actionChosen(id); });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    setAccessibleName(_card.title);
    adjustSize();
}

} // namespace tolvik
