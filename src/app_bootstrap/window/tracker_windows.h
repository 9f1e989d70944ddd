#pragma once

#include "app_bootstrap/window/sub_windows.h"
#include "providers/time_tracking/tracker_window_host.h"

#include <QKeySequence>
#include <QStringList>

#include <functional>
#include <memory>

namespace tolvik {

class Preferences;
struct ProcessContext;

// The process's sub-windows and the tracker window's host over them, with the tracker window's
// app registered for its role. Owned by the composition root.
class TrackerWindows
{
public:
    TrackerWindows(ProcessContext& process, WindowOwners owners);
    ~TrackerWindows();

    SubWindowManager& windows() { return *_windows; }
    TrackerWindowHost& host() { return *_host; }

private:
    std::unique_ptr<SubWindowManager> _windows;
    std::unique_ptr<TrackerWindowHost> _host;
};

// Brings the tracker window up (`TrackerWindowHost::open`, not waited for).
void openTrackerWindow(TrackerWindowHost& host);

// The "multi_window <id> <role>" start: the role's window alone in this process, its channel to
// a main window unanswered. Answers the exit code.
int runSubWindowProcess(const QStringList& args, Preferences& preferences, Scheduler& scheduler, const Clock& clock);

} // namespace tolvik
