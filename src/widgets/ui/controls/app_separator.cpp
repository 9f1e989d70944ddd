#include "widgets/ui/controls/app_separator.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

namespace tolvik {

AppSeparator::AppSeparator(Qt::Orientation axis, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), _color(color)
{
    setObjectName(QStringLiteral("app-separator"));
    if (axis == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    repaintOnThemeChange(this);
}

QColor AppSeparator::effectiveColor() const
{
    return _color.value_or(currentTokens().colors.separator);
}

void AppSeparator::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), effectiveColor());
}

AppSectionDivider::AppSectionDivider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-section-divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void AppSectionDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().ink(8));
}

AppDropdownCaret::AppDropdownCaret(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-dropdown-caret"));
    setFixedSize(12, 12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    repaintOnThemeChange(this);
}

void AppDropdownCaret::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAppGlyph(painter, rect(), glyphs::kChevronDown, 12, currentTokens().ink(20));
}

} // namespace tolvik
