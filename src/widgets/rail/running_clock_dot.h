#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

// What decides the dot of a navigation item: its key, its badge count,
// whether gamification is available and how many clocks run in the active
// workspace.
struct RunningClockFacts
{
    QString feature;
    int badgeCount = 0;
    bool gamificationAvailable = false;
    int running = 0;
};

// The dot's accessibility label, or none when no dot shows: only on "tasks",
// only without a badge (the badge takes the corner), only with gamification
// and at least one clock running. "A clock is running" for one, else the
// count followed by " clocks are running".
std::optional<QString> runningClockLabel(const RunningClockFacts& facts);

// An 8-point circle in the theme's primary colour inside a 1.5-point ring
// (the surface colour unless `ringColor` is given), over the item's icon.
class RunningClockDot : public QWidget
{
public:
    static constexpr double kDiameter = 8;
    static constexpr double kRing = 1.5;
    // Reaches this far beyond the icon's top and right edges.
    static constexpr double kOverhang = 5.5;

    explicit RunningClockDot(QWidget* parent = nullptr);

    // Shows or hides the dot and sets its label.
    void setFacts(const RunningClockFacts& facts);
    void setRingColor(std::optional<QColor> color);
    bool shown() const { return !isHidden(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> _ring;
};

} // namespace tolvik
