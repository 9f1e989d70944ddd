#include "app_bootstrap/window/tracker_windows.h"

#include "app_bootstrap/window/tracker_window_app.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QApplication>

#include <stdexcept>

namespace tolvik {

TrackerWindows::TrackerWindows(ProcessContext& process, WindowOwners owners)
    : _windows(std::make_unique<SubWindowManager>(owners)),
      _host(std::make_unique<TrackerWindowHost>(*_windows, process.clock, process.scheduler))
{
    TrackerWindowApp::registerWith(*_windows, process.preferences, process.scheduler, process.clock);
}

TrackerWindows::~TrackerWindows()
{
    // The host stops listening before the windows' channels go.
    _host.reset();
    _windows.reset();
}

void openTrackerWindow(TrackerWindowHost& host)
{
    spawn(host.open(), "open the tracker window");
}

int runSubWindowProcess(const QStringList& args, Preferences& preferences, Scheduler& scheduler, const Clock& clock)
{
    const QString role = args.value(2);
    SubWindowManager windows;
    TrackerWindowApp::registerWith(windows, preferences, scheduler, clock);
    try {
        // The window shows itself when its app starts.
        windows.makeWindow(role, true);
    } catch (const std::exception& error) {
        qCWarning(logCategory("time_tracking")) << "no sub-window for" << role << ":" << error.what();
        return 1;
    }
    return QApplication::exec();
}

} // namespace tolvik
