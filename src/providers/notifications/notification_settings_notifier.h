#pragma once

#include "models/notifications/notification_settings.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tolvik {

class NotificationSettingsService;

// The settings as the section shows them. `loadFailed`: nothing was stored and
// the backend could not be read, so `settings` are only the defaults.
struct NotificationSettingsState
{
    bool loading = true;
    NotificationSettings settings;
    bool loadFailed = false;
    bool operator==(const NotificationSettingsState&) const = default;
};

// The stored copy first, then the backend's; changes are optimistic, only the
// changed keys are sent, and a refusal puts back exactly what was there.
class NotificationSettingsNotifier final : public StateNotifier<NotificationSettingsState>
{
public:
    // Shared: a fetch or update in flight keeps its client after the holder is gone.
    explicit NotificationSettingsNotifier(std::shared_ptr<NotificationSettingsService> service);
    // Over a client the caller keeps alive for longer than the holder and its requests.
    explicit NotificationSettingsNotifier(NotificationSettingsService& service);
    ~NotificationSettingsNotifier() override;

    [[nodiscard]] QCoro::Task<void> reload();
    // Throws what the backend's refusal threw, after rolling back.
    [[nodiscard]] QCoro::Task<void> update(Json patch);

private:
    [[nodiscard]] QCoro::Task<void> hydrate();
    std::shared_ptr<NotificationSettingsService> _service;
    AliveToken _alive;
};

// Over the window's account: its own settings client; signed out, one with no user (defaults, nothing
// stored, no token sent).
extern const Provider<NotificationSettingsNotifier> notificationSettingsProvider;

} // namespace tolvik
