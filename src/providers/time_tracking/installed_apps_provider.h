#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/desktop_tracker/tracker_signals.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

class HostChannels;

// The installed list as the never-track editor offers it: no uninstallers, help files, licences
// or documents, sorted by lower-cased name.
std::vector<TrackerInstalledApp> offeredInstalledApps(std::vector<TrackerInstalledApp> apps);

struct InstalledAppsState
{
    bool loaded = false;
    std::vector<TrackerInstalledApp> apps; // as the editor offers them, sorted by name
    bool operator==(const InstalledAppsState&) const = default;
};

// The apps installed on this computer, asked of the host once and then held for the window, so
// the never-track editor and the first run share one answer. A missing or failing host gives none.
class InstalledAppsNotifier final : public StateNotifier<InstalledAppsState>
{
public:
    using Fetch = std::function<QCoro::Task<std::vector<TrackerInstalledApp>>()>;

    explicit InstalledAppsNotifier(Fetch fetch);
    ~InstalledAppsNotifier() override;

    // The held list, or the one flight's answer; starts the flight on first use.
    [[nodiscard]] QCoro::Task<std::vector<TrackerInstalledApp>> apps();
    void load();

    // The host's "installedApps" over `channels`, without taking the channel's app side.
    static Fetch overChannels(HostChannels& channels);

private:
    struct Flight;
    Fetch _fetch;
    std::shared_ptr<Flight> _flight;
    AliveToken _alive;
};

extern const Provider<InstalledAppsNotifier> installedAppsProvider;

} // namespace tolvik
