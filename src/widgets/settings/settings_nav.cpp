#include "widgets/settings/settings_nav.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_tag.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {
constexpr char32_t kSettingsNavChevronGlyph = 0xE06F;
constexpr int kSettingsNavIconBox = 28;
} // namespace

SettingsNavButton::SettingsNavButton(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options))
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_options.label);
    if (_options.alpha) {
        auto* layout = new QHBoxLayout(this);
        const TextStyle style =
            _options.kind == Kind::sidebar ? AppleTypography::sidebarRowStyle() : AppleTypography::bodyStyle();
        const int labelWidth = QFontMetrics(style.toFont()).horizontalAdvance(_options.label);
        layout->setContentsMargins(12 + kSettingsNavIconBox + 6 + labelWidth + 8, 0, 0, 0);
        auto* tag = new AlphaTag(true, this);
        tag->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(tag, 0, Qt::AlignVCenter);
        layout->addStretch(1);
    }
    repaintOnThemeChange(this);
}

QSize SettingsNavButton::sizeHint() const
{
    return QSize(200, _options.kind == Kind::sidebar ? 34 : 48);
}

QColor SettingsNavButton::labelColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_options.danger)
        return tokens.colors.destructive;
    if (_options.kind == Kind::sidebar && !_options.selected)
        return tokens.ink(70);
    return tokens.colors.label;
}

void SettingsNavButton::activate()
{
    // A receiver may delete this button: nothing may follow the emit.
    Q_EMIT tapped();
}

void SettingsNavButton::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (_options.kind == Kind::sidebar && (_options.selected || _hovered)) {
        QPainterPath path;
        path.addRoundedRect(box.adjusted(4, 1, -4, -1), tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(path, _options.selected ? tokens.colors.selectedFill : tokens.ink(5));
    } else if (_options.kind == Kind::listRow && (_hovered || _pressed)) {
        painter.fillRect(box, tokens.ink(5));
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(tokens.colors.mePrimary, 2));
        painter.drawRoundedRect(box.adjusted(5, 2, -5, -2), tokens.radii.medium, tokens.radii.medium);
    }
    const QColor color = labelColor();
    const QRectF iconBox(12, (height() - kSettingsNavIconBox) / 2.0, kSettingsNavIconBox, kSettingsNavIconBox);
    paintAppGlyph(painter, iconBox, _options.icon, _options.kind == Kind::sidebar ? 16 : 18, color);
    TextStyle style = _options.kind == Kind::sidebar ? AppleTypography::sidebarRowStyle() : AppleTypography::bodyStyle();
    if (_options.selected && _options.kind == Kind::sidebar)
        style = style.withWeight(AppleTypography::semibold());
    painter.setFont(style.toFont());
    painter.setPen(color);
    const double textLeft = iconBox.right() + 6;
    const double trailing = _options.kind == Kind::listRow ? 36 : 8;
    painter.drawText(QRectF(textLeft, 0, width() - textLeft - trailing, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     _options.label);
    if (_options.kind == Kind::listRow)
        paintAppGlyph(painter, QRectF(width() - 32, (height() - 20) / 2.0, 20, 20), kSettingsNavChevronGlyph, 16,
                      tokens.ink(40));
}

void SettingsNavButton::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    update();
    event->accept();
}

void SettingsNavButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    event->accept();
    if (tapped)
        activate();
}

void SettingsNavButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsNavButton::enterEvent(QEnterEvent*)
{
    _hovered = true;
    update();
}

void SettingsNavButton::leaveEvent(QEvent*)
{
    _hovered = false;
    update();
}

} // namespace tolvik
