#include "widgets/tasks/sections/subtask_progress_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QPainter>

#include <algorithm>

namespace tolvik {

SubtaskProgressBar::SubtaskProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("task-progress-bar"));
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SubtaskProgressBar::setFraction(double fraction)
{
    _fraction = std::clamp(fraction, 0.0, 1.0);
    update();
}

void SubtaskProgressBar::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    painter.setBrush(tokens.ink(5));
    painter.drawRoundedRect(track, 2, 2);
    if (_fraction > 0) {
        painter.setBrush(tokens.colors.success);
        painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * _fraction, track.height()), 2, 2);
    }
}

} // namespace tolvik

#include "moc_subtask_progress_bar.cpp"
