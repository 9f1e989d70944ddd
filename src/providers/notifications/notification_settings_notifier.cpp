#include "providers/notifications/notification_settings_notifier.h"

#include "providers/notifications/account_notifications.h"
#include "providers/session/account_session_provider.h"
#include "services/notifications/notification_settings_service.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

namespace tolvik {

const Provider<NotificationSettingsNotifier> notificationSettingsProvider{
    "notificationSettingsProvider",
    [](StateContainer& container) {
        if (AccountSession* session = sessionOf(container))
            return std::make_unique<NotificationSettingsNotifier>(accountNotificationsOf(*session).settings());
        NotificationSettingsServiceOptions signedOut;
        signedOut.userId = []() -> std::optional<QString> { return std::nullopt; };
        signedOut.accessToken = []() -> std::optional<QString> { return std::nullopt; };
        return std::make_unique<NotificationSettingsNotifier>(
            std::make_shared<NotificationSettingsService>(std::move(signedOut)));
    }};

NotificationSettingsNotifier::NotificationSettingsNotifier(std::shared_ptr<NotificationSettingsService> service)
    : StateNotifier<NotificationSettingsState>(NotificationSettingsState{}), _service(std::move(service))
{
    spawn(hydrate(), "loading the notification settings");
}

NotificationSettingsNotifier::NotificationSettingsNotifier(NotificationSettingsService& service)
    : NotificationSettingsNotifier(std::shared_ptr<NotificationSettingsService>(&service, [](NotificationSettingsService*) {}))
{
}

NotificationSettingsNotifier::~NotificationSettingsNotifier()
{
    _alive.invalidate();
}

QCoro::Task<void> NotificationSettingsNotifier::hydrate()
{
    if (const std::optional<NotificationSettings> stored = _service->getCached())
        setState(NotificationSettingsState{false, *stored, false});
    co_await reload();
}

QCoro::Task<void> NotificationSettingsNotifier::reload()
{
    const AliveGuard alive = _alive.guard();
    if (state().loadFailed)
        setState(NotificationSettingsState{true, state().settings, false});
    const std::shared_ptr<NotificationSettingsService> service = _service;
    const NotificationSettingsFetch fetched = co_await service->fetchWithSource();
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
        const std::shared_ptr<NotificationSettingsService> service = _service;
        const NotificationSettings saved = co_await service->update(std::move(patch));
        if (alive)
            setState(NotificationSettingsState{false, saved, false});
    } catch (...) {
        if (alive)
            setState(previous);
        throw;
    }
}

} // namespace tolvik
