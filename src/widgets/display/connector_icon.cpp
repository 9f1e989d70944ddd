#include "widgets/display/connector_icon.h"

#include "core/theme/apple_spacing.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

#include <algorithm>

namespace tolvik {

char32_t connectorGlyph(ConnectorVisual visual)
{
    switch (visual) {
    case ConnectorVisual::google: return 0xE10F;
    case ConnectorVisual::github: return 0xE206;
    case ConnectorVisual::slack: return 0xE117;
    case ConnectorVisual::linear: return 0xE099;
    case ConnectorVisual::notion: return 0xE303;
    case ConnectorVisual::whatsapp: return 0xE117;
    case ConnectorVisual::mcp: return 0xE153;
    case ConnectorVisual::tool: return 0xE37F;
    }
    return 0xE37F;
}

ConnectorIcon::ConnectorIcon(ConnectorVisual visual, int size, std::optional<char32_t> icon, QWidget* parent)
    : QWidget(parent), _visual(visual), _size(size), _icon(icon)
{
    setObjectName(QStringLiteral("connectorIcon"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void paintConnectorMark(QPainter& painter, const QRectF& box, ConnectorVisual visual, std::optional<char32_t> icon,
                        double glyphShare)
{
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = scheme.onSurface;
    fill.setAlphaF(0.06);
    painter.setBrush(fill);
    const double radius = std::min(AppleSpacing::componentBorderRadius(), box.width() / 4);
    painter.drawRoundedRect(box, radius, radius);
    const QColor ink = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    paintAppGlyph(painter, box, icon.value_or(connectorGlyph(visual)), glyphShare * box.width(), ink);
    painter.restore();
}

void ConnectorIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintConnectorMark(painter, QRectF(0, 0, _size, _size), _visual, _icon);
}

} // namespace tolvik
