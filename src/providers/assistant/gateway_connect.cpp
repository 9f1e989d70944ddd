#include "providers/assistant/gateway_connect.h"

#include "providers/session/account_session_provider.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tolvik {

const Provider<ValueNotifier<GatewayConnect>> gatewayConnectProvider{
    "gatewayConnectProvider", [](StateContainer& container) {
        // The window's account's gateway; rebuilt with its readers when the account changes.
        AccountSession* session = sessionOf(container);
        return std::make_unique<ValueNotifier<GatewayConnect>>(
            GatewayConnect{session ? gatewayOpenings(session->gateway()) : gatewayNeverConnects()});
    }};

GatewayConnectHook accountReconnectsOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? gatewayReconnects(session->gateway()) : gatewayNeverConnects();
}

namespace {

struct FollowedReconnectRelay
{
    std::function<void()> callback;
    std::function<void()> off;
    QMetaObject::Connection follow;
};

void followedReconnectsBind(const std::shared_ptr<FollowedReconnectRelay>& relay, AccountSession* session)
{
    if (auto release = std::exchange(relay->off, nullptr))
        release();
    if (!session)
        return;
    std::weak_ptr<FollowedReconnectRelay> weak = relay;
    relay->off = session->gateway().onReconnect([weak] {
        if (auto alive = weak.lock())
            alive->callback();
    });
}

} // namespace

GatewayConnectHook followedAccountReconnects(SessionHost& host)
{
    QPointer<SessionHost> guard(&host);
    return [guard](std::function<void()> callback) -> std::function<void()> {
        if (!guard)
            return [] {};
        auto relay = std::make_shared<FollowedReconnectRelay>();
        relay->callback = std::move(callback);
        followedReconnectsBind(relay, guard->current());
        std::weak_ptr<FollowedReconnectRelay> weak = relay;
        relay->follow = QObject::connect(guard.data(), &SessionHost::sessionChanged, guard.data(),
                                         [weak](AccountSession* session) {
                                             if (auto alive = weak.lock())
                                                 followedReconnectsBind(alive, session);
                                         });
        return [relay] {
            QObject::disconnect(relay->follow);
            followedReconnectsBind(relay, nullptr);
        };
    };
}

} // namespace tolvik
