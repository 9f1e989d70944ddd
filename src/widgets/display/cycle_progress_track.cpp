#include "widgets/display/cycle_progress_track.h"

#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvik {

CycleProgressTrack::CycleProgressTrack(double percentage, QWidget* parent) : QWidget(parent), _percentage(percentage)
{
    setObjectName(QStringLiteral("cycleProgressTrack"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void CycleProgressTrack::setPercentage(double percentage)
{
    _percentage = percentage;
    update();
}

double CycleProgressTrack::fraction() const
{
    if (std::isnan(_percentage))
        return 0;
    return std::clamp(_percentage / 100.0, 0.0, 1.0);
}

QColor CycleProgressTrack::fillColor()
{
    return ThemeController::instance().theme().colorScheme.primary;
}

void CycleProgressTrack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor primary = fillColor();
    QColor track = primary;
    track.setAlphaF(0.2);
    const QRectF box(rect());
    const double radius = box.height() / 2;
    painter.setBrush(track);
    painter.drawRoundedRect(box, radius, radius);
    const double filled = box.width() * fraction();
    if (filled > 0) {
        painter.setBrush(primary);
        painter.drawRoundedRect(QRectF(box.left(), box.top(), filled, box.height()), radius, radius);
    }
}

} // namespace tolvik
