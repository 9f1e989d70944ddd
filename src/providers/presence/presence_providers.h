#pragma once

#include "models/user/user_status.h"
#include "models/user/user_statuses.h"
#include "providers/auth/signed_in_user.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "models/user/user_presence.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class GatewayPresenceService;
class PresenceApi;

// A watched person's presence: nothing until the first snapshot arrived, then
// the presence when one is known.
struct PresenceValue
{
    bool hasValue = false;
    std::optional<UserPresence> presence;

    bool operator==(const PresenceValue&) const = default;
};

// Follows one id of the presence service's watchStream for its whole life.
class UserPresenceNotifier final : public StateNotifier<PresenceValue>
{
public:
    UserPresenceNotifier(GatewayPresenceService& service, const QString& userId);
    // Signed out: one value, no presence.
    UserPresenceNotifier();
    ~UserPresenceNotifier() override;

protected:
    void onDispose() override;

private:
    std::function<void()> _release;
};

// A person's status: none before the first value; offline without a presence.
class UserStatusNotifier final : public StateNotifier<std::optional<UserStatus>>
{
public:
    explicit UserStatusNotifier(UserPresenceNotifier& presence);
};

// False until a status arrived and while it is offline.
class IsUserOnlineNotifier final : public StateNotifier<bool>
{
public:
    explicit IsUserOnlineNotifier(UserStatusNotifier& status);
};

extern const FamilyProvider<UserPresenceNotifier, QString> userPresenceProvider;
extern const FamilyProvider<UserStatusNotifier, QString> userStatusProvider;
extern const FamilyProvider<IsUserOnlineNotifier, QString> isUserOnlineProvider;

class StateContainer;
// The window's people's statuses (userStatusProvider) for views handed a UserStatuses; its own
// value never changes, each person's status is told through onStatusChange.
class WindowUserStatuses final : public StateNotifier<bool>, public UserStatuses
{
public:
    explicit WindowUserStatuses(StateContainer& container) : StateNotifier(true), _container(container) {}

    std::optional<UserStatus> statusOf(const QString& userId) override;
    void onStatusChange(const QString& userId, QObject* receiver,
                        std::function<void(const std::optional<UserStatus>&)> changed) override;

private:
    StateContainer& _container;
};

extern const Provider<WindowUserStatuses> userStatusesProvider;

// The signed-in user's own presence; follows the signed-in id (none signed out).
class OwnPresenceNotifier final : public StateNotifier<PresenceValue>
{
public:
    OwnPresenceNotifier(GatewayPresenceService& service, std::function<std::optional<QString>()> userId);
    // Signed out: one value, no presence.
    OwnPresenceNotifier();
    ~OwnPresenceNotifier() override;
    // The signed-in id may have changed.
    void follow();

protected:
    void onDispose() override;

private:
    GatewayPresenceService* _service = nullptr;
    std::function<std::optional<QString>()> _userId;
    std::optional<QString> _watching;
    std::function<void()> _release;
};

// The own status: a chosen status wins, then in call, then away, else online;
// offline only until the own presence is known. The reported status itself is
// not consulted: this device is on, so the user is not offline.
UserStatus ownStatusOf(const PresenceValue& own);
std::optional<UserActivity> ownActivityOf(const PresenceValue& own);

extern const Provider<OwnPresenceNotifier> ownPresenceProvider;

// The chosen-status client the window's controller stores through.
using PresenceApiHolder = ValueNotifier<PresenceApi*>;
extern const Provider<PresenceApiHolder> presenceApiProvider;
extern const Computed<UserStatus> ownStatusProvider;
extern const Computed<std::optional<UserActivity>> ownActivityProvider;

} // namespace tolvik
