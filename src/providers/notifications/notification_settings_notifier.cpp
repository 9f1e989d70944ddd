#include "providers/notifications/notification_settings_notifier.h"

#include "services/notifications/notification_settings_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

namespace tolvik {

const Provider<NotificationSettingsNotifier> notificationSettingsProvider{
    "notificationSettingsProvider",
    [](StateContainer&) { return std::make_unique<NotificationSettingsNotifier>(NotificationSettingsService::instance()); }};

NotificationSettingsNotifier::NotificationSettingsNotifier(NotificationSettingsService& service)
    : StateNotifier<NotificationSettingsState>(NotificationSettingsState{}), _service(service)
{
    spawn(hydrate(), "loading the notification settings");
}

NotificationSettingsNotifier::~NotificationSettingsNotifier()
{
    _alive.invalidate();
}

QCoro::Task<void> NotificationSettingsNotifier::hydrate()
{
    if (const std::optional<NotificationSettings> stored = _service.getCached())
        setState(NotificationSettingsState{false, *stored, false});
    co_await reload();
}

QCoro::Task<void> NotificationSettingsNotifier::reload()
{
    const AliveGuard alive = _alive.guard();
    if (state().loadFailed)
        setState(NotificationSettingsState{true, state().settings, false});
    const NotificationSettingsFetch fetched = co_await _service.fetchWithSource();
    if (!alive)
        co_return;
    // A stored copy shown meanwhile stays a good answer when the backend fails.
    if (fetched.failed() && !state().loading && !state().loadFailed)
        co_return;
    setState(NotificationSettingsState{false, fetched.settings, fetched.failed()});
}

QCoro::Task<void> NotificationSettingsNotifier::update(Json patch)
{
    const AliveGuard alive = _alive.guard();
    const NotificationSettingsState previous = state();
    Json merged = previous.settings.toJson();
    if (patch.is_object()) {
        for (auto it = patch.begin(); it != patch.end(); ++it)
            merged[it.key()] = it.value();
    }
    setState(NotificationSettingsState{false, NotificationSettings::fromJson(merged), previous.loadFailed});
    try {
        const NotificationSettings saved = co_await _service.update(std::move(patch));
        if (alive)
            setState(NotificationSettingsState{false, saved, false});
    } catch (...) {
        if (alive)
            setState(previous);
        throw;
    }
}

} // namespace tolvik
