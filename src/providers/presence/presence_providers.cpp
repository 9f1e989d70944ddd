#include "providers/presence/presence_providers.h"

#include "providers/auth/auth_notifier.h"
#include "providers/presence/own_chosen_status_controller.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/presence/gateway_presence_service.h"
#include "services/presence/presence_api.h"

#include <QPointer>

namespace tolvik {

namespace {

PresenceValue presenceProvidersValueOf(const PresenceSnapshot& snapshot, const QString& userId)
{
    PresenceValue value;
    value.hasValue = true;
    if (const UserPresence* presence = snapshot.find(userId))
        value.presence = *presence;
    return value;
}

} // namespace

UserPresenceNotifier::UserPresenceNotifier(GatewayPresenceService& service, const QString& userId)
    : StateNotifier(PresenceValue{})
{
    _release = service.watchStream({userId}, [this, userId](const PresenceSnapshot& snapshot) {
        if (!isDisposed())
            setState(presenceProvidersValueOf(snapshot, userId));
    });
}

UserPresenceNotifier::UserPresenceNotifier()
    : StateNotifier(PresenceValue{true, std::nullopt})
{
}

UserPresenceNotifier::~UserPresenceNotifier()
{
    if (_release)
        std::exchange(_release, {})();
}

void UserPresenceNotifier::onDispose()
{
    if (_release)
        std::exchange(_release, {})();
}

UserStatusNotifier::UserStatusNotifier(UserPresenceNotifier& presence)
    : StateNotifier(std::nullopt)
{
    const auto follow = [this, &presence] {
        if (isDisposed() || presence.isDisposed())
            return;
        const PresenceValue& value = presence.state();
        if (value.hasValue)
            setState(value.presence ? value.presence->status : UserStatus::offline);
    };
    connect(&presence, &StateNotifierBase::changed, this, follow);
    follow();
}

IsUserOnlineNotifier::IsUserOnlineNotifier(UserStatusNotifier& status)
    : StateNotifier(false)
{
    const auto follow = [this, &status] {
        if (isDisposed() || status.isDisposed())
            return;
        const std::optional<UserStatus> value = status.state();
        setState(value && *value != UserStatus::offline);
    };
    connect(&status, &StateNotifierBase::changed, this, follow);
    follow();
}

const FamilyProvider<UserPresenceNotifier, QString> userPresenceProvider{
    "userPresenceProvider", [](StateContainer& container, const QString& userId) {
        // The account session's presence; rebuilt when the account changes.
        AccountSession* session = sessionOf(container);
        return session ? std::make_unique<UserPresenceNotifier>(session->presence(), userId)
                       : std::make_unique<UserPresenceNotifier>();
    }};

const FamilyProvider<UserStatusNotifier, QString> userStatusProvider{
    "userStatusProvider", [](StateContainer& container, const QString& userId) {
        return std::make_unique<UserStatusNotifier>(container.read(userPresenceProvider(userId)));
    }};

const FamilyProvider<IsUserOnlineNotifier, QString> isUserOnlineProvider{
    "isUserOnlineProvider", [](StateContainer& container, const QString& userId) {
        return std::make_unique<IsUserOnlineNotifier>(container.read(userStatusProvider(userId)));
    }};

OwnPresenceNotifier::OwnPresenceNotifier(GatewayPresenceService& service,
                                         std::function<std::optional<QString>()> userId)
    : StateNotifier(PresenceValue{}), _service(&service), _userId(std::move(userId))
{
    follow();
}

OwnPresenceNotifier::OwnPresenceNotifier()
    : StateNotifier(PresenceValue{true, std::nullopt})
{
}

OwnPresenceNotifier::~OwnPresenceNotifier()
{
    if (_release)
        std::exchange(_release, {})();
}

void OwnPresenceNotifier::onDispose()
{
    if (_release)
        std::exchange(_release, {})();
}

void OwnPresenceNotifier::follow()
{
    if (isDisposed())
        return;
    std::optional<QString> id = _service && _userId ? _userId() : std::nullopt;
    if (id && id->isEmpty())
        id.reset();
    if (id == _watching && (id || state().hasValue))
        return;
    if (_release)
        std::exchange(_release, {})();
    _watching = id;
    if (!id) {
        // Signed out: one value, none.
        setState(PresenceValue{true, std::nullopt});
        return;
    }
    setState(PresenceValue{});
    const QString watched = *id;
    _release = _service->watchStream({watched}, [this, watched](const PresenceSnapshot& snapshot) {
        if (!isDisposed())
            setState(presenceProvidersValueOf(snapshot, watched));
    });
}

UserStatus ownStatusOf(const PresenceValue& own)
{
    if (!own.presence)
        return UserStatus::offline;
    if (own.presence->chosenStatus)
        return effectiveStatusOf(own.presence->chosenStatus);
    if (own.presence->inCall)
        return UserStatus::inCall;
    if (own.presence->away)
        return UserStatus::away;
    return UserStatus::online;
}

std::optional<UserActivity> ownActivityOf(const PresenceValue& own)
{
    if (own.presence && own.presence->inCall)
        return UserActivity::inCall;
    return std::nullopt;
}

const Provider<OwnPresenceNotifier> ownPresenceProvider{"ownPresenceProvider", [](StateContainer& container) {
    AccountSession* session = sessionOf(container);
    if (!session)
        return std::make_unique<OwnPresenceNotifier>();
    auto& userId = container.read(ownUserIdProvider);
    QPointer<StateNotifierBase> guard(&userId);
    auto own = std::make_unique<OwnPresenceNotifier>(session->presence(),
                                                     [guard, &userId]() -> std::optional<QString> {
        if (!guard || guard->isDisposed())
            return std::nullopt;
        return userId.state();
    });
    QObject::connect(&userId, &StateNotifierBase::changed, own.get(), [raw = own.get()] { raw->follow(); });
    return own;
}};

const Computed<UserStatus> ownStatusProvider{
    "ownStatusProvider", [](Watch& watch) { return ownStatusOf(watch.watch(ownPresenceProvider)); }};

const Computed<std::optional<UserActivity>> ownActivityProvider{
    "ownActivityProvider", [](Watch& watch) { return ownActivityOf(watch.watch(ownPresenceProvider)); }};

const Provider<PresenceApiHolder> presenceApiProvider{
    "presenceApiProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<PresenceApiHolder>(session ? &PresenceApi::of(*session) : nullptr);
    }};

const Provider<OwnChosenStatusController> ownChosenStatusProvider{
    "ownChosenStatusProvider", [](StateContainer& container) {
        auto controller = std::make_unique<OwnChosenStatusController>(container.read(presenceApiProvider).state());
        OwnPresenceNotifier& own = container.read(ownPresenceProvider);
        const auto follow = [raw = controller.get(), &own] {
            if (raw->isDisposed() || own.isDisposed())
                return;
            const PresenceValue& value = own.state();
            raw->followRecord(value.presence.has_value(),
                              value.presence ? value.presence->chosenStatus : std::nullopt);
        };
        QObject::connect(&own, &StateNotifierBase::changed, controller.get(), follow);
        follow();
        return controller;
    }};

std::optional<UserStatus> WindowUserStatuses::statusOf(const QString& userId)
{
    return _container.read(userStatusProvider(userId)).state();
}

void WindowUserStatuses::onStatusChange(const QString& userId, QObject* receiver,
                                        std::function<void(const std::optional<UserStatus>&)> changed)
{
    listen(_container.read(userStatusProvider(userId)), receiver, std::move(changed));
}

const Provider<WindowUserStatuses> userStatusesProvider{
    "userStatusesProvider", [](StateContainer& container) { return std::make_unique<WindowUserStatuses>(container); }};

} // namespace tolvik
