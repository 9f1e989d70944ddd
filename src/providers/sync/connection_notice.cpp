#include "providers/sync/connection_notice.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/sync/connectivity_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"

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
        // The window's account's gateway; signed out there is none to wait for.
        AccountSession* session = sessionOf(state);
        if (!session)
            return std::make_unique<ConnectionNoticeNotifier>(state);
        ChatGateway* gateway = &session->gateway();
        return std::make_unique<ConnectionNoticeNotifier>(
            state, [gateway](std::function<void(GatewayStatus)> hook) { return gateway->onStatus(std::move(hook)); },
            gateway->status());
    }};

} // namespace tolvik
