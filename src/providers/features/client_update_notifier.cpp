#include "providers/features/client_update_notifier.h"

#include "core/config/app_constants.h"
#include "providers/state/state_container.h"
#include "services/client_update/update_opener.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QPointer>

#include <coroutine>
#include <vector>

namespace tolvik {

struct ClientUpdateNotifier::Shared
{
    ClientUpdateSources sources;
    QPointer<ClientUpdateNotifier> owner;
    bool floorFromBackend = false;
    bool checking = false;
    std::vector<std::coroutine_handle<>> waiters;
    std::optional<qint64> lastRefusalCheckMicros;
    std::vector<ClientUpdateSources::Remover> removers;
    QMetaObject::Connection refusalWatch;
};

// Named, not anonymous: it lives in a coroutine frame.
namespace client_update_detail {

// Waits for the check in flight to end.
struct ClientUpdateCheckDone
{
    std::vector<std::coroutine_handle<>>* waiters;
    bool* checking;

    bool await_ready() const noexcept { return !*checking; }
    void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
    void await_resume() const noexcept {}
};

void clientUpdateLogCheckFailed(const char* why)
{
    qCInfo(logCategory("client_update")) << "client status check failed:" << why;
}

} // namespace client_update_detail

ClientUpdateSources ClientUpdateSources::defaults(ChatInboxRouter* router, ChatGateway* gateway)
{
    ClientUpdateSources sources;
    sources.identity = ClientIdentity::current();
    sources.prefs = &Preferences::instance();
    sources.fetchStatus = [] { return fetchClientStatus(AppConstants::backendUrl()); };
    if (router) {
        QPointer<ChatInboxRouter> guard(router);
        sources.listenFloorEvents = [guard](std::function<void(const Json&)> handler) -> Remover {
            if (!guard)
                return [] {};
            guard->startForCurrentUser();
            auto connection = QObject::connect(guard.data(), &ChatInboxRouter::clientFloor, guard.data(),
                                               [handler = std::move(handler)](const InboxEvent& event) {
                                                   handler(event.data);
                                               });
            return [connection] { QObject::disconnect(connection); };
        };
    }
    if (gateway)
        sources.onGatewayOpen = gatewayOpenings(*gateway);
    sources.refusals = &ClientIdentity::refusals();
    return sources;
}

// The floor is the process's; its live sources are the current account's, followed across
// sign-ins (the gate holds this one holder for the window's life).
const Provider<ClientUpdateNotifier> clientUpdateProvider{"clientUpdateProvider", [](StateContainer& container) {
    SessionHost* host = container.sessionHost();
    AccountSession* session = host ? host->current() : nullptr;
    auto notifier = std::make_unique<ClientUpdateNotifier>(ClientUpdateSources::defaults(
        session ? &session->inboxRouter() : nullptr, session ? &session->gateway() : nullptr));
    if (host) {
        ClientUpdateNotifier* follower = notifier.get();
        QObject::connect(host, &SessionHost::sessionChanged, follower, [follower](AccountSession* next) {
            follower->followAccount(next ? &next->inboxRouter() : nullptr, next ? &next->gateway() : nullptr);
        });
    }
    return notifier;
}};

ClientUpdateNotifier::ClientUpdateNotifier(ClientUpdateSources sources)
    : StateNotifier(ClientUpdateState{}), _shared(std::make_shared<Shared>())
{
    _shared->sources = std::move(sources);
    _shared->owner = this;
    // Without an identity there is no build number to compare.
    if (!_shared->sources.identity)
        return;
    restore();
    spawn(check(), "client update check");
    if (_shared->sources.refusals) {
        _shared->refusalWatch = QObject::connect(_shared->sources.refusals, &ClientRefusals::upgradeRequired, this,
                                                 [this] { onRefusal(); });
    }
    listenLive();
}

void ClientUpdateNotifier::listenLive()
{
    if (_shared->sources.listenFloorEvents)
        _shared->removers.push_back(_shared->sources.listenFloorEvents([self = QPointer(this)](const Json& data) {
            if (self && !self->isDisposed())
                self->onFloorEvent(data);
        }));
    if (_shared->sources.onGatewayOpen) {
        _shared->removers.push_back(_shared->sources.onGatewayOpen([self = QPointer(this)] {
            if (self && !self->isDisposed())
                spawn(self->check(), "client update check");
        }));
    }
}

void ClientUpdateNotifier::followAccount(ChatInboxRouter* router, ChatGateway* gateway)
{
    if (isDisposed())
        return;
    std::vector<ClientUpdateSources::Remover> removers;
    removers.swap(_shared->removers);
    for (auto& remove : removers)
        if (remove)
            remove();
    ClientUpdateSources live = ClientUpdateSources::defaults(router, gateway);
    _shared->sources.listenFloorEvents = std::move(live.listenFloorEvents);
    _shared->sources.onGatewayOpen = std::move(live.onGatewayOpen);
    if (_shared->sources.identity)
        listenLive();
}

ClientUpdateNotifier::~ClientUpdateNotifier()
{
    onDispose();
}

void ClientUpdateNotifier::onDispose()
{
    QObject::disconnect(_shared->refusalWatch);
    std::vector<ClientUpdateSources::Remover> removers;
    removers.swap(_shared->removers);
    for (auto& remove : removers)
        if (remove)
            remove();
}

void ClientUpdateNotifier::restore()
{
    Preferences* prefs = _shared->sources.prefs;
    if (!prefs || _shared->floorFromBackend)
        return;
    const std::optional<QString> stored = prefs->getString(prefsKey());
    if (!stored)
        return;
    const std::optional<Json> decoded = parseJson(*stored);
    if (!decoded || !decoded->is_object())
        return;
    const Json* minimum = JsonRead::field(*decoded, "minimum_build");
    const std::optional<qint64> build = minimum ? JsonRead::integer(*minimum) : std::optional<qint64>(0);
    if (!build)
        return; // a floor of the wrong type is not trusted
    setFloor(ClientFloor{*build, JsonRead::text(*decoded, "update_url")});
}

bool ClientUpdateNotifier::isChecking() const
{
    return _shared->checking;
}

QCoro::Task<void> ClientUpdateNotifier::check()
{
    std::shared_ptr<Shared> shared = _shared;
    if (!shared->sources.identity)
        co_return;
    if (shared->checking) {
        co_await client_update_detail::ClientUpdateCheckDone{&shared->waiters, &shared->checking};
        co_return;
    }
    co_await runCheck(shared);
}

QCoro::Task<void> ClientUpdateNotifier::runCheck(std::shared_ptr<Shared> shared)
{
    shared->checking = true;
    std::optional<ClientFloor> floor;
    try {
        if (shared->sources.fetchStatus) {
            auto fetching = shared->sources.fetchStatus();
            floor = co_await std::move(fetching);
        }
    } catch (const std::exception& error) {
        client_update_detail::clientUpdateLogCheckFailed(error.what());
    } catch (...) {
        client_update_detail::clientUpdateLogCheckFailed("unknown error");
    }
    if (floor && shared->owner && !shared->owner->isDisposed()) {
        shared->floorFromBackend = true;
        // A throwing listener must not leave the check marked running: every
        // later check would wait for it for ever.
        try {
            shared->owner->apply(*floor);
        } catch (const std::exception& error) {
            client_update_detail::clientUpdateLogCheckFailed(error.what());
        } catch (...) {
            client_update_detail::clientUpdateLogCheckFailed("unknown error");
        }
    }
    shared->checking = false;
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(shared->waiters);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

void ClientUpdateNotifier::onRefusal()
{
    if (isDisposed() || state().required)
        return;
    const qint64 now = Clock::instance().monotonicMicros();
    if (_shared->lastRefusalCheckMicros && now - *_shared->lastRefusalCheckMicros < kRefusalRecheckMs * 1000)
        return;
    _shared->lastRefusalCheckMicros = now;
    spawn(check(), "client update check");
}

void ClientUpdateNotifier::onFloorEvent(const Json& data)
{
    const std::optional<ClientFloor> floor = clientFloorFromEvent(data, _shared->sources.identity->platform);
    if (!floor)
        return;
    _shared->floorFromBackend = true;
    apply(*floor);
}

void ClientUpdateNotifier::apply(const ClientFloor& floor)
{
    setFloor(floor);
    if (Preferences* prefs = _shared->sources.prefs) {
        const Json stored{{"minimum_build", floor.minimumBuild},
                          {"update_url", floor.updateUrl ? Json(floor.updateUrl->toStdString()) : Json()}};
        prefs->setString(prefsKey(), QString::fromUtf8(toJsonBytes(stored)));
    }
}

void ClientUpdateNotifier::setFloor(const ClientFloor& floor)
{
    if (isDisposed())
        return;
    ClientUpdateState next;
    next.required = _shared->sources.identity->build < floor.minimumBuild;
    next.minimumBuild = floor.minimumBuild;
    next.updateUrl = floor.updateUrl;
    setState(std::move(next));
}

QCoro::Task<bool> openClientUpdate(std::optional<QString> updateUrl)
{
    co_return co_await openUpdate(std::move(updateUrl));
}

} // namespace tolvik
