#include "widgets/chat/composer/composer_status_trigger.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr char32_t kStatusTriggerChevronUp = 0xE070;
constexpr int kStatusTriggerIcon = 12;
constexpr int kStatusTriggerGap = 4;

} // namespace

ComposerStatusTrigger::ComposerStatusTrigger(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerStatusTrigger"));
    setAttribute(Qt::WA_Hover);
    _row = new QWidget(this);
    auto* row = new QHBoxLayout(_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kStatusTriggerGap);
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(_row);
    QFont font = AppleTypography::captionStyle().withWeight(500).toFont();
    setFont(font);
    restyle();
}

void ComposerStatusTrigger::setLabel(const QString& accessibleLabel)
{
    setAccessibleName(accessibleLabel);
}

void ComposerStatusTrigger::setTappable(bool tappable)
{
    _tappable = tappable;
    setFocusPolicy(_tappable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(_tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    restyle();
}

void ComposerStatusTrigger::setContent(const QList<QWidget*>& controls)
{
    for (QWidget* old : std::as_const(_content))
        old->deleteLater();
    _content = controls;
    auto* row = static_cast<QHBoxLayout*>(_row->layout());
    for (QWidget* control : controls) {
        control->setParent(_row);
        // One accessible node: the children speak through the trigger's label.
        control->setAccessibleName(QString());
        control->setFocusPolicy(Qt::NoFocus);
        control->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(control, 0, Qt::AlignVCenter);
        control->show();
    }
    updateGeometry();
}

void ComposerStatusTrigger::setTone(std::optional<QColor> tone)
{
    _tone = std::move(tone);
    restyle();
}

bool ComposerStatusTrigger::isActive() const
{
    return _tappable && (_hovered || _pressed || hasFocus());
}

QColor ComposerStatusTrigger::foreground() const
{
    const AppTokens& tokens = currentTokens();
    if (_tone)
        return *_tone;
    return isActive() ? tokens.color(ColorRole::TextPrimary) : tokens.ink(70);
}

void ComposerStatusTrigger::restyle()
{
    // Padding 6 across and 2 down; the chevron takes its place after the content.
    const int chevron = _tappable ? kStatusTriggerGap + kStatusTriggerIcon : 0;
    layout()->setContentsMargins(6, 2, 6 + chevron, 2);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, foreground());
    setPalette(palette);
    update();
}

QSize ComposerStatusTrigger::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(0, kStatusTriggerIcon + 4));
}

void ComposerStatusTrigger::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isActive()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(shape, tokens.ink(8));
    }
    if (_tappable) {
        const QRectF box(width() - 6 - kStatusTriggerIcon, (height() - kStatusTriggerIcon) / 2.0, kStatusTriggerIcon,
                         kStatusTriggerIcon);
        paintAppGlyph(painter, box, kStatusTriggerChevronUp, kStatusTriggerIcon, foreground());
    }
}

void ComposerStatusTrigger::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    _hovered = true;
    restyle();
}

void ComposerStatusTrigger::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    _hovered = false;
    _pressed = false;
    restyle();
}

void ComposerStatusTrigger::mousePressEvent(QMouseEvent* event)
{
    if (!_tappable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    restyle();
    event->accept();
}

void ComposerStatusTrigger::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = _pressed;
    _pressed = false;
    restyle();
    if (wasPressed && _tappable && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void ComposerStatusTrigger::keyPressEvent(QKeyEvent* event)
{
    if (_tappable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ComposerStatusTrigger::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    restyle();
}

void ComposerStatusTrigger::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    restyle();
}

} // namespace tolvik
