#include "widgets/rail/running_clock_dot.h"

#include "core/theme/theme_controller.h"

#include <QPainter>

#include <cmath>

namespace tolvik {

std::optional<QString> runningClockLabel(const RunningClockFacts& facts)
{
    if (facts.feature != QLatin1String("tasks") || facts.badgeCount >= 1 || !facts.gamificationAvailable
        || facts.running < 1)
        return std::nullopt;
    if (facts.running == 1)
        return QStringLiteral("A clock is running");
    return QString::number(facts.running) + QStringLiteral(" clocks are running");
}

RunningClockDot::RunningClockDot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("runningClockDot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = int(std::ceil(kDiameter + 2 * kRing));
    setFixedSize(side, side);
    hide();
}

void RunningClockDot::setFacts(const RunningClockFacts& facts)
{
    const std::optional<QString> label = runningClockLabel(facts);
    setAccessibleName(label.value_or(QString()));
    setVisible(label.has_value());
}

void RunningClockDot::setRingColor(std::optional<QColor> color)
{
    _ring = color;
    update();
}

void RunningClockDot::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_ring.value_or(tokens.colors.popover), kRing));
    painter.setBrush(tokens.color(ColorRole::Accent));
    painter.drawEllipse(QRectF(kRing / 2, kRing / 2, kDiameter + kRing, kDiameter + kRing));
}

} // namespace tolvik
