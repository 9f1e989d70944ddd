#include "widgets/ui/controls/menu_surface.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "widgets/ui/motion/native_view_presence.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

MenuSurface::MenuSurface(QWidget* child, std::optional<double> borderRadius, QMargins inset, QWidget* parent)
    : QWidget(parent), _child(child), _radius(borderRadius)
{
    setObjectName(QStringLiteral("menuSurface"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    connect(&NativeViewPresence::instance(), &NativeViewPresence::showingChanged, this, [this] { update(); });
}

bool MenuSurface::glassOn()
{
    return ThemePackRegistry::instance().current().id() != QLatin1String("game_of_life");
}

double MenuSurface::radius() const
{
    return _radius.value_or(1.4 * AppleSpacing::inputBorderRadius());
}

QColor MenuSurface::fillColor() const
{
    QColor fill = AppleColors::getPopover(ThemeController::instance().brightness());
    // Over a native view the glass would show nothing of it: draw opaque.
    if (NativeViewPresence::instance().showing())
        fill.setAlphaF(1.0);
    else if (glassOn())
        fill.setAlphaF(fill.alphaF() * 0.6);
    return fill;
}

void MenuSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = AppleSpacing::borderWidthThin();
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius(), radius());
    // Without a backdrop blur the glass fill sits on the opaque surface colour
    // so text stays readable over busy content.
    if (glassOn())
        painter.fillPath(path, currentTokens().color(ColorRole::Background));
    painter.fillPath(path, fillColor());
    painter.setPen(QPen(currentTokens().ink(InkStep::ink10), border));
    painter.drawPath(path);
}

} // namespace tolvik
