#include "providers/time_tracking/installed_apps_provider.h"

#include "platform/host_channel_error.h"
#include "platform/host_channels.h"
#include "providers/state/state_container.h"
#include "services/session/process_context.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

std::vector<TrackerInstalledApp> offeredInstalledApps(std::vector<TrackerInstalledApp> apps)
{
    static const QRegularExpression notAnAppName(
        QStringLiteral("\\b(uninstall\\w*|help|read\\s?me|documentation|manual|licen[cs]e|release\\s+notes|website)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList documentEnds{QStringLiteral(".chm"), QStringLiteral(".txt"), QStringLiteral(".pdf"),
                                          QStringLiteral(".htm"), QStringLiteral(".html"), QStringLiteral(".url")};
    std::erase_if(apps, [](const TrackerInstalledApp& app) {
        if (notAnAppName.match(app.name).hasMatch())
            return true;
        const QString id = app.id.trimmed().toLower();
        return std::any_of(documentEnds.begin(), documentEnds.end(), [&id](const QString& end) { return id.endsWith(end); });
    });
    std::vector<std::pair<QString, TrackerInstalledApp>> sorted;
    sorted.reserve(apps.size());
    for (TrackerInstalledApp& app : apps)
        sorted.emplace_back(app.name.toLower(), std::move(app));
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TrackerInstalledApp> kept;
    kept.reserve(sorted.size());
    for (auto& entry : sorted)
        kept.push_back(std::move(entry.second));
    return kept;
}

struct InstalledAppsNotifier::Flight
{
    Completer<std::vector<TrackerInstalledApp>> done;
};

InstalledAppsNotifier::InstalledAppsNotifier(Fetch fetch) : StateNotifier<InstalledAppsState>({}), _fetch(std::move(fetch)) {}

InstalledAppsNotifier::~InstalledAppsNotifier()
{
    _alive.invalidate();
}

void InstalledAppsNotifier::load()
{
    if (_flight || state().loaded)
        return;
    _flight = std::make_shared<Flight>();
    std::shared_ptr<Flight> flight = _flight;
    const AliveGuard alive = _alive.guard();
    Fetch fetch = _fetch;
    spawn([](InstalledAppsNotifier* self, Fetch fetch, std::shared_ptr<Flight> flight,
             AliveGuard alive) -> QCoro::Task<void> {
        std::vector<TrackerInstalledApp> apps;
        try {
            if (fetch)
                apps = co_await fetch();
        } catch (const std::exception&) {
            apps.clear(); // no list from the host: the editor works without one
        }
        apps = offeredInstalledApps(std::move(apps));
        if (alive.isAlive()) {
            self->_flight.reset();
            self->setState(InstalledAppsState{true, apps});
        }
        flight->done.complete(std::move(apps));
    }(this, std::move(fetch), flight, alive),
          "installed apps");
}

QCoro::Task<std::vector<TrackerInstalledApp>> InstalledAppsNotifier::apps()
{
    if (state().loaded)
        co_return state().apps;
    load();
    std::shared_ptr<Flight> flight = _flight;
    if (!flight)
        co_return state().apps;
    co_return co_await flight->done.task();
}

InstalledAppsNotifier::Fetch InstalledAppsNotifier::overChannels(HostChannels& channels)
{
    return [&channels]() -> QCoro::Task<std::vector<TrackerInstalledApp>> {
        Json answer;
        try {
            answer = co_await channels.invoke(QString::fromLatin1(TrackerNative::kChannel), QStringLiteral("installedApps"), Json());
        } catch (const HostChannelError&) {
            co_return std::vector<TrackerInstalledApp>{};
        }
        co_return TrackerNative::installedAppsOf(answer);
    };
}

const Provider<InstalledAppsNotifier> installedAppsProvider{"installedAppsProvider", [](StateContainer& container) {
    // A window without the process's host channels has no list to ask for.
    ProcessContext* process = container.process();
    return std::make_unique<InstalledAppsNotifier>(process ? InstalledAppsNotifier::overChannels(process->host)
                                                           : InstalledAppsNotifier::Fetch());
}};

} // namespace tolvik
