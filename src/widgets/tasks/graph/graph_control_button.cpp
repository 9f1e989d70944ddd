#include "widgets/tasks/graph/graph_control_button.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/graph/graph_palette.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

namespace tolvik {

GraphControlButton::GraphControlButton(char32_t icon, const QString& label, QWidget* parent)
    : AppInteraction(parent), _icon(icon), _label(label)
{
    setToolTip(label);
    setAccessibleName(label);
    setTouchTarget(false);
}

void GraphControlButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const bool dark = tokens.isDark();
    const double radius = AppRadii(tokens).base();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor idle = graphSurface(dark);
    const QColor hot = GraphColors::inkFor(dark, 0.1);
    // The hot fill lies over the surface, easing in over the kit's 150 ms.
    const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(GraphColors::inkFor(dark, 0.1), 1));
    painter.setBrush(idle);
    painter.drawRoundedRect(frame, radius, radius);
    if (hotProgress() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(hot, hot.alphaF() * hotProgress()));
        painter.drawRoundedRect(frame, radius, radius);
    }
    paintAppGlyph(painter, box, _icon, 14, GraphColors::inkFor(dark, 0.5));
}

} // namespace tolvik

#include "moc_graph_control_button.cpp"
