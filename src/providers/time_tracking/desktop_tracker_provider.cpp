#include "providers/time_tracking/desktop_tracker_provider.h"

#include "core/config/app_constants.h"
#include "platform/wire_platform.h"
#include "providers/state/window_owners.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/desktop_tracker/claude_code_hooks.h"
#include "services/desktop_tracker/tracker_signals.h"
#include "services/notifications/local_notification_service.h"
#include "services/session/process_context.h"
#include "services/time_tracking/time_entries_service.h"
#include "utils/async/spawn.h"

#include <QSysInfo>

namespace tolvik {

namespace {

std::unique_ptr<DesktopTrackerRun> makeAccountTrackerRun(AccountSession& session, const AccountDesktopTracker::Options& options,
                                                         TrackerNative& native, const QString& userId,
                                                         DesktopTrackerNotifier& notifier)
{
    // The session runs its own user only: another id is another session's.
    if (userId != session.userId())
        return nullptr;
    ProcessContext& process = session.process();
    const QString appData = process.folders.appData ? process.folders.appData() : QString();
    std::optional<TrackerRunFiles> files = appData.isEmpty() ? std::nullopt : TrackerRunFiles::forUser(appData, userId);
    if (!files)
        return nullptr;
    TimeEntriesService& service = TimeEntriesService::of(session);
    DesktopTrackerRun::Deps deps{*files, process.clock, process.scheduler};
    const std::function<QCoro::Task<QString>()> deviceId = options.deviceId;
    const QString deviceName = options.deviceName.isEmpty() ? QSysInfo::machineHostName() : options.deviceName;
    deps.post = [&service, deviceId, deviceName](std::vector<Json> blocks, bool running) -> QCoro::Task<std::vector<TrackerBlockResult>> {
        QString device;
        if (deviceId)
            device = co_await deviceId();
        co_return co_await service.activity(std::move(blocks), device, deviceName, running);
    };
    deps.calls = TrackerDrain::callsOf(service);
    deps.native = &native;
    deps.classify = [&service](std::vector<TrackerClassifiedApp> apps, QStringList sites) {
        return service.classify(std::move(apps), std::move(sites));
    };
    if (LocalNotificationService* banners = process.banners)
        deps.neverNotice = [banners](const QString& key, const QString& label) {
            spawn(banners->showTrackerNeverNotice(key, label), "[Tracker] never-track notice");
        };
    notifier.fillRunDeps(deps);
    return std::make_unique<DesktopTrackerRun>(std::move(deps));
}

} // namespace

AccountDesktopTracker::AccountDesktopTracker(AccountSession& session, Options options)
    : _session(session)
    , _options(std::move(options))
    , _hookToken(trackerHookToken(session.process().preferences))
    , _native(std::make_unique<TrackerNative>(session.process().host))
{
    ProcessContext& process = session.process();
    TimeEntriesService* service = &TimeEntriesService::of(session);
    DesktopTrackerNotifier::Deps deps;
    deps.clock = &process.clock;
    deps.files = [&process](const QString& userId) -> std::optional<TrackerRunFiles> {
        const QString appData = process.folders.appData ? process.folders.appData() : QString();
        return appData.isEmpty() ? std::nullopt : TrackerRunFiles::forUser(appData, userId);
    };
    deps.classify = [service](std::vector<TrackerClassifiedApp> apps, QStringList sites) {
        return service->classify(std::move(apps), std::move(sites));
    };
    deps.device = &process.preferences;
    deps.fetchConfig = [service]() { return service->trackerConfig(); };
    deps.deviceId = _options.deviceId;
    if (AppConstants::isEnvironmentLoaded())
        deps.webBaseUrl = AppConstants::webBaseUrl();
    TrackerNative* native = _native.get();
    _notifier = std::make_unique<DesktopTrackerNotifier>(
        [this, native](const QString& userId, DesktopTrackerNotifier& notifier) {
            return makeAccountTrackerRun(_session, _options, *native, userId, notifier);
        },
        std::move(deps));
    DesktopTrackerNotifier* notifier = _notifier.get();
    _removeTeardown = session.teardown().add(AccountSlot::DesktopTrackerStop, [notifier](AccountSlotContext) -> QCoro::Task<void> {
        co_await notifier->shutdownForSignOut();
    });
}

AccountDesktopTracker::~AccountDesktopTracker()
{
    if (_removeTeardown)
        _removeTeardown();
}

bool AccountDesktopTracker::takeHook(const QString& rest, const QByteArray& body)
{
    DesktopTrackerRun* run = _notifier->run();
    return run && run->takeHook(rest, body, _hookToken);
}

AccountDesktopTracker& desktopTrackerOf(AccountSession& session, AccountDesktopTracker::Options options)
{
    if (AccountDesktopTracker* made = session.part<AccountDesktopTracker>())
        return *made;
    auto part = std::make_unique<AccountDesktopTracker>(session, std::move(options));
    AccountDesktopTracker& tracker = *part;
    session.adopt(std::move(part));
    return tracker;
}

const Computed<DesktopTrackerNotifier*> desktopTrackerProvider{
    "desktopTrackerProvider", [](Watch& watch) -> DesktopTrackerNotifier* {
        AccountSession* session = watch.watch(accountSessionProvider);
        return session ? &desktopTrackerOf(*session).notifier() : nullptr;
    }};

QString trackerComputerPlatform()
{
    return QString::fromLatin1(kWirePlatform);
}

} // namespace tolvik
