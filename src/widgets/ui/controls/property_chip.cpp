#include "widgets/ui/controls/property_chip.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {

int propertyChipMinHeight(const QWidget* widget)
{
    return isDesktopWidth(widget) ? 28 : kTouchTargetSize;
}

QFont propertyChipFont()
{
    return AppleTypography::role(400, 12).toFont();
}

void paintPropertyChip(QPainter& painter, const QRectF& box, const QColor& fill, bool focused,
                       const std::optional<QColor>& dashed)
{
    const AppTokens tokens = currentTokens();
    const double radius = AppRadii(tokens).radiusMd();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (focused)
        paintFocusRing(painter, box, radius, tokens);
    if (dashed) {
        QPen pen(*dashed, AppleSpacing::borderWidthThin());
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    painter.restore();
}

PropertyChip::PropertyChip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("propertyChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(int(kPropertyChipInsetX), int(kPropertyChipInsetY), int(kPropertyChipInsetX),
                             int(kPropertyChipInsetY));
    _row->setSpacing(6);
    repaintOnThemeChange(this);
}

void PropertyChip::addChild(QWidget* child)
{
    _row->addWidget(child, 0, Qt::AlignVCenter);
}

void PropertyChip::setColor(std::optional<QColor> color)
{
    _color = std::move(color);
    update();
}

void PropertyChip::setSpacing(int spacing)
{
    _row->setSpacing(spacing);
}

void PropertyChip::setFocusedRing(bool focused)
{
    _focused = focused;
    update();
}

void PropertyChip::setDashedColor(std::optional<QColor> color)
{
    _dashed = std::move(color);
    update();
}

QSize PropertyChip::sizeHint() const
{
    const QSize inner = _row->sizeHint();
    return QSize(inner.width(), std::max(inner.height(), propertyChipMinHeight(this)));
}

QSize PropertyChip::minimumSizeHint() const
{
    return sizeHint();
}

void PropertyChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPropertyChip(painter, rect(), _color.value_or(currentTokens().ink(InkStep::ink08)), _focused, _dashed);
}

void PropertyChip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void PropertyChip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateGeometry();
}

} // namespace tolvik
