#include "widgets/chat/composer/composer_controls.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kComposerSendGlyph = 0xE152; // send
constexpr int kComposerKeyIconSize = 20;

QColor composerControlsPrimaryAt(const AppTokens& tokens, double alpha)
{
    QColor c = tokens.color(ColorRole::Accent);
    c.setAlphaF(alpha);
    return c;
}

} // namespace

ComposerKeyColors composerKeyColors(const AppTokens& tokens, ComposerKeyTone tone, bool hasAction,
                                    bool hasCustomContent, bool highlighted)
{
    if (!hasAction && !hasCustomContent)
        return {tokens.ink(25), std::nullopt};
    const bool lit = hasAction && highlighted;
    switch (tone) {
    case ComposerKeyTone::primary:
        return {tokens.color(ColorRole::Accent),
                lit ? std::optional<QColor>(composerControlsPrimaryAt(tokens, 0.10)) : std::nullopt};
    case ComposerKeyTone::filled:
        return {tokens.ink(lit ? 80 : 70), tokens.ink(lit ? 12 : 8)};
    case ComposerKeyTone::ghost:
        break;
    }
    return {tokens.ink(lit ? 80 : 50), lit ? std::optional<QColor>(tokens.ink(8)) : std::nullopt};
}

ComposerKey::ComposerKey(const QString& label, char32_t icon, ComposerKeyTone tone, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _tone(tone)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
    setEnabled(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_action)
            _action();
    });
}

int ComposerKey::sizeForWidth(int windowWidth)
{
    return windowWidth < kDesktopMinWidth ? 40 : 32;
}

int ComposerKey::sizeIn(const QWidget* context)
{
    return isDesktopWidth(context) ? 32 : 40;
}

// The composer sets its keys again on every change of its draft or room: a key repaints
// only when what it draws changed (an action's presence, not which action).
void ComposerKey::setAction(std::function<void()> action)
{
    const bool had = hasAction();
    _action = std::move(action);
    if (had == hasAction())
        return;
    setEnabled(hasAction());
    update();
}

void ComposerKey::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    setToolTip(label);
    setAccessibleName(label);
}

void ComposerKey::setIcon(char32_t icon)
{
    if (icon == _icon)
        return;
    _icon = icon;
    update();
}

void ComposerKey::setCustomContent(QWidget* content)
{
    if (_custom == content)
        return;
    delete _custom;
    _custom = content;
    if (_custom) {
        _custom->setParent(this);
        _custom->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeCustomContent();
        _custom->show();
    }
    update();
}

void ComposerKey::setTone(ComposerKeyTone tone)
{
    if (tone == _tone)
        return;
    _tone = tone;
    update();
}

bool ComposerKey::isHighlighted() const
{
    return hasAction() && (_hovered || isDown() || hasFocus());
}

ComposerKeyColors ComposerKey::colors() const
{
    return composerKeyColors(currentTokens(), _tone, hasAction(), _custom != nullptr, isHighlighted());
}

QSize ComposerKey::sizeHint() const
{
    const int side = sizeIn(this);
    return {side, side};
}

void ComposerKey::paintEvent(QPaintEvent* /*event*/)
{
    const ComposerKeyColors c = colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (c.background) {
        QPainterPath shape;
        const double radius = std::min(AppRadii::current().radius2xl(), box.height() / 2);
        shape.addRoundedRect(box, radius, radius);
        painter.fillPath(shape, *c.background);
    }
    if (!_custom)
        paintAppGlyph(painter, box, _icon, kComposerKeyIconSize, c.foreground);
    // The pale highlight alone barely shows on a light field: the keyboard's focus gets the ring.
    if (_keyboardFocus && hasFocus())
        paintFocusRing(painter, box, std::min(AppRadii::current().radius2xl(), box.height() / 2), currentTokens());
}

void ComposerKey::focusInEvent(QFocusEvent* event)
{
    _keyboardFocus = isKeyboardFocusReason(event->reason());
    QAbstractButton::focusInEvent(event);
    update();
}

void ComposerKey::focusOutEvent(QFocusEvent* event)
{
    _keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void ComposerKey::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeCustomContent();
}

void ComposerKey::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ComposerKey::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ComposerKey::placeCustomContent()
{
    if (!_custom)
        return;
    const QSize size = _custom->sizeHint().boundedTo(this->size());
    _custom->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

ChatSendButton::ChatSendButton(QWidget* parent)
    : ComposerKey(QStringLiteral("Send message"), kComposerSendGlyph, ComposerKeyTone::primary, parent)
{
}

void ChatSendButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    if (!busy) {
        setCustomContent(nullptr);
        return;
    }
    auto* spinner = new AppSpinner(AppSpinnerSize::md);
    spinner->setObjectName(QStringLiteral("composerSendSpinner"));
    spinner->setColor(currentTokens().color(ColorRole::Accent));
    setCustomContent(spinner);
}

ComposerCard::ComposerCard(QWidget* child, int minimumHeight, QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(minimumHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    if (child)
        layout->addWidget(child);
}

void ComposerCard::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const double radius = AppRadii::current().radius3xl();
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, currentTokens().ink(5));
}

ComposerLineLabel::ComposerLineLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
}

QSize ComposerLineLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int line = fontMetrics().horizontalAdvance(text()) + 2 + m.left() + m.right();
    return {line, heightForWidth(line)};
}

ComposerNotice::ComposerNotice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerNotice"));
    _text = new ComposerLineLabel(this);
    _text->setObjectName(QStringLiteral("composerNoticeText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(40));
    _text->setPalette(palette);

    _action = new QPushButton(this);
    _action->setObjectName(QStringLiteral("composerNoticeAction"));
    _action->setFlat(true);
    _action->setCursor(Qt::PointingHandCursor);
    // The notice stays up across a change of the user's text size, so it follows it.
    const auto restyle = [text = _text, action = _action] {
        const QFont caption = AppleTypography::role(AppleTypography::regular(), 12).toFont();
        text->setFont(caption);
        action->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 4px; font-size: %1px; color: %2; }")
                                  .arg(caption.pixelSize())
                                  .arg(currentTokens().color(ColorRole::Accent).name()));
    };
    restyle();
    onThemeChange(this, restyle);
    connect(_action, &QPushButton::clicked, this, &ComposerNotice::actionTriggered);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(4);
    row->addStretch(1);
    row->addWidget(_text);
    row->addWidget(_action);
    row->addStretch(1);
    _action->hide();
}

void ComposerNotice::setNotice(const QString& text, std::optional<QString> actionLabel, bool actionOffered)
{
    _text->setText(text);
    const bool offered = actionLabel.has_value() && actionOffered;
    _action->setText(actionLabel.value_or(QString()));
    _action->setVisible(offered);
}

QString ComposerNotice::text() const
{
    return _text->text();
}

QPushButton* ComposerNotice::actionButton() const
{
    return _action->isVisibleTo(this) ? _action : nullptr;
}

void ComposerNotice::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), currentTokens().ink(5));
}

ComposerShellDecoration composerShellDecoration(const AppTokens& tokens, bool focused)
{
    return {tokens.color(ColorRole::Surface), AppRadii(tokens).radius4xl(), tokens.ink(focused ? 25 : 10)};
}

QMargins composerFieldPadding(int keySize, double fontSize, double textScale, double lineHeight)
{
    const double line = fontSize * textScale * lineHeight;
    const int vertical = std::max(0, static_cast<int>((keySize - line) / 2));
    return {6, vertical, 6, vertical};
}

} // namespace tolvik
