#include "widgets/menus/app_menu_item.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/property_chip.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvik {

AppMenuItem::AppMenuItem(const QString& label, char32_t icon, bool muted, QWidget* parent)
    : AppInteraction(parent), _label(label), _icon(icon), _muted(muted)
{
    setObjectName(QStringLiteral("appMenuItem"));
    setAccessibleName(label);
    setFillWidth(true);
    setTouchTarget(false);
}

QSize AppMenuItem::contentSize() const
{
    const QFontMetricsF metrics(AppleTypography::role(400, 14).toFont());
    const double w = 12 + 16 + 8 + metrics.horizontalAdvance(_label) + 12;
    return QSize(int(std::ceil(w)), std::max(32, int(std::ceil(metrics.height() + 12))));
}

void AppMenuItem::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens tokens = currentTokens();
    if (state.hot()) {
        const double radius = AppRadii(tokens).base();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink05));
        painter.drawRoundedRect(box, radius, radius);
    }
    // The muted form is quieter; the kit's one use keeps full ink.
    const QColor ink = tokens.ink(_muted ? InkStep::ink40 : InkStep::ink70);
    const QRectF inner = box.adjusted(12, 6, -12, -6);
    paintAppGlyph(painter, QRectF(inner.left(), inner.center().y() - 8, 16, 16), _icon, 16, ink);
    const QFont font = AppleTypography::role(400, 14).toFont();
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF textBox = inner.adjusted(24, 0, 0, 0);
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(_label, Qt::ElideRight, textBox.width()));
}

AppDropdownTrigger::AppDropdownTrigger(const QString& label, QWidget* parent) : AppInteraction(parent), _label(label)
{
    setObjectName(QStringLiteral("appDropdownTrigger"));
    setAccessibleName(label);
    setTouchTarget(false);
}

void AppDropdownTrigger::setLabel(const QString& label)
{
    _label = label;
    setAccessibleName(label);
    refreshInteraction();
}

void AppDropdownTrigger::setIcon(char32_t icon)
{
    _icon = icon;
    refreshInteraction();
}

void AppDropdownTrigger::setMuted(bool muted)
{
    _muted = muted;
    update();
}

void AppDropdownTrigger::setShowCaret(bool show)
{
    _showCaret = show;
    refreshInteraction();
}

void AppDropdownTrigger::setLabelColor(std::optional<QColor> color)
{
    _labelColor = std::move(color);
    update();
}

void AppDropdownTrigger::setMaxLabelWidth(std::optional<double> width)
{
    _maxLabelWidth = width;
    refreshInteraction();
}

void AppDropdownTrigger::setSpacing(double spacing)
{
    _spacing = spacing;
    refreshInteraction();
}

QColor AppDropdownTrigger::labelColor() const
{
    if (_labelColor)
        return *_labelColor;
    return currentTokens().ink(_muted ? InkStep::ink30 : InkStep::ink60);
}

bool AppDropdownTrigger::caretShown() const
{
    return _showCaret && isInteractive() && isDesktopWidth(this);
}

double AppDropdownTrigger::labelWidth() const
{
    const double natural = QFontMetricsF(propertyChipFont()).horizontalAdvance(_label);
    return _maxLabelWidth ? std::min(natural, *_maxLabelWidth) : natural;
}

QSize AppDropdownTrigger::contentSize() const
{
    double w = 2 * kPropertyChipInsetX + labelWidth();
    if (_icon != 0)
        w += 12 + _spacing;
    if (caretShown())
        w += 12 + _spacing;
    const double h = std::max<double>(propertyChipMinHeight(this),
                                      QFontMetricsF(propertyChipFont()).height() + 2 * kPropertyChipInsetY);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void AppDropdownTrigger::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens tokens = currentTokens();
    paintPropertyChip(painter, box, tokens.ink(state.hot() ? InkStep::ink12 : InkStep::ink08), state.focused);
    double x = box.left() + kPropertyChipInsetX;
    const double cy = box.center().y();
    if (_icon != 0) {
        paintAppGlyph(painter, QRectF(x, cy - 6, 12, 12), _icon, 12, tokens.ink(InkStep::ink30));
        x += 12 + _spacing;
    }
    double right = box.right() - kPropertyChipInsetX;
    if (caretShown()) {
        paintAppGlyph(painter, QRectF(right - 12, cy - 6, 12, 12), glyphs::kChevronDown, 12, tokens.ink(20));
        right -= 12 + _spacing;
    }
    const QFont font = propertyChipFont();
    painter.setFont(font);
    painter.setPen(labelColor());
    const QRectF textBox(x, box.top(), std::max(0.0, right - x), box.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(_label, Qt::ElideRight, textBox.width() + 0.5));
}

} // namespace tolvik
