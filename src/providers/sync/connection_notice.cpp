#include "providers/sync/connection_notice.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace tolvik {

ConnectionNotice ConnectionNoticeState::notice() const
{
    if (!networkUp)
        return ConnectionNotice::offline;
    // Connecting for the first time says nothing yet; a retry does.
    if (link == GatewayStatus::reconnecting)
        return ConnectionNotice::backendUnreachable;
    return ConnectionNotice::none;
}

QString connectionNoticeText(ConnectionNotice notice)
{
    switch (notice) {
    case ConnectionNotice::none:
        return {};
    case ConnectionNotice::offline:
        return QStringLiteral("You're offline. Showing what's saved on this computer.");
    case ConnectionNotice::backendUnreachable:
        return QStringLiteral("Can't reach Tolvik. Showing what's saved on this computer; reconnecting…");
    }
    return {};
}

namespace {

struct FollowedLinkRelay
{
    std::function<void(GatewayStatus)> hook;
    std::function<void()> off;
    QMetaObject::Connection follow;
};

void followedLinkBind(const std::shared_ptr<FollowedLinkRelay>& relay, AccountSession* session, bool announce)
{
    if (auto release = std::exchange(relay->off, nullptr))
        release();
    std::weak_ptr<FollowedLinkRelay> weak = relay;
    if (session)
        relay->off = session->gateway().onStatus([weak](GatewayStatus status) {
            if (auto alive = weak.lock())
                alive->hook(status);
        });
    // Another account's gateway starts from its own state, not the last one's.
    if (announce)
        relay->hook(session ? session->gateway().status() : GatewayStatus::closed);
}

} // namespace

ConnectionNoticeNotifier::StatusSubscribe followedAccountLinkStatus(SessionHost& host)
{
    QPointer<SessionHost> guard(&host);
    return [guard](std::function<void(GatewayStatus)> hook) -> std::function<void()> {
        if (!guard)
            return [] {};
        auto relay = std::make_shared<FollowedLinkRelay>();
        relay->hook = std::move(hook);
        followedLinkBind(relay, guard->current(), false);
        std::weak_ptr<FollowedLinkRelay> weak = relay;
        relay->follow = QObject::connect(guard.data(), &SessionHost::sessionChanged, guard.data(),
                                         [weak](AccountSession* session) {
                                             if (auto alive = weak.lock())
                                                 followedLinkBind(alive, session, true);
                                         });
        return [relay] {
            QObject::disconnect(relay->follow);
            if (auto release = std::exchange(relay->off, nullptr))
                release();
        };
    };
}

ConnectionNoticeNotifier::ConnectionNoticeNotifier(StateContainer& state, StatusSubscribe subscribe,
                                                   GatewayStatus current)
    : StateNotifier(ConnectionNoticeState{})
{
    ConnectionNoticeState start;
    start.link = current;
    ConnectivityNotifier& connectivity = state.read(connectivityProvider);
    start.networkUp = connectivity.state();
    setState(start);
    listen(connectivity, this, [this](bool up) { setNetworkUp(up); });
    if (subscribe)
        _unsubscribe = subscribe([this](GatewayStatus status) { setLink(status); });
}

ConnectionNoticeNotifier::~ConnectionNoticeNotifier()
{
    if (_unsubscribe)
        _unsubscribe();
}

void ConnectionNoticeNotifier::setLink(GatewayStatus status)
{
    if (isDisposed())
        return;
    ConnectionNoticeState next = state();
    next.link = status;
    setState(next);
}

void ConnectionNoticeNotifier::setNetworkUp(bool up)
{
    if (isDisposed())
        return;
    ConnectionNoticeState next = state();
    next.networkUp = up;
    setState(next);
}

const Provider<ConnectionNoticeNotifier> connectionNoticeProvider{
    "connectionNoticeProvider",
    [](StateContainer& state) {
        // The banner lives as long as the window: the link is that of whichever account the
        // host holds now (signed out there is none to wait for).
        SessionHost* host = state.sessionHost();
        if (!host)
            return std::make_unique<ConnectionNoticeNotifier>(state);
        AccountSession* now = host->current();
        return std::make_unique<ConnectionNoticeNotifier>(state, followedAccountLinkStatus(*host),
                                                          now ? now->gateway().status() : GatewayStatus::closed);
    }};

} // namespace tolvik
