#pragma once

#include "models/time_tracking/time_entry.h"
#include "utils/time/clock.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace tolvik {

// The one live clock of the workspace, ticking after the "tasks" item's title. Takes no space
// and keeps no timer unless the item is "tasks", gamification is allowed and exactly one clock
// is live; then it ticks every second on the Scheduler.
class RunningClockLabel : public QWidget
{
public:
    RunningClockLabel(const QString& feature, Clock& clock, Scheduler& scheduler, QWidget* parent = nullptr);
    ~RunningClockLabel() override;

    // The live clocks of the active workspace, as the rail's owner reads them.
    void setClocks(bool gamificationAvailable, std::vector<TimeEntry> live);

    bool ticking() const { return _timer.isActive(); }
    // The shown clock text, empty when none shows.
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    QString _feature;
    Clock& _clockSource;
    Scheduler& _scheduler;
    std::optional<TimeEntry> _clock;
    TimerHandle _timer;
    QString _text;
};

} // namespace tolvik
