#include "providers/sync/connection_notice.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/sync/connectivity_notifier.h"
#include "services/gateway/chat_gateway.h"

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
    if (!subscribe) {
        subscribe = [](std::function<void(GatewayStatus)> hook) { return ChatGateway::instance().onStatus(std::move(hook)); };
        current = ChatGateway::instance().status();
    }
    ConnectionNoticeState start;
    start.link = current;
    ConnectivityNotifier& connectivity = state.read(connectivityProvider);
    start.networkUp = connectivity.state();
    setState(start);
    listen(connectivity, this, [this](bool up) { setNetworkUp(up); });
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
    [](StateContainer& state) { return std::make_unique<ConnectionNoticeNotifier>(state); }};

} // namespace tolvik
