#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_types.h"

#include <QString>

#include <functional>

namespace tolvik {

class StateContainer;

// What the window says about its connection: nothing while the backend
// answers (or before anything was tried), else whether the computer is
// offline or the backend cannot be reached.
enum class ConnectionNotice { none, offline, backendUnreachable };

struct ConnectionNoticeState
{
    bool networkUp = true;
    // The realtime link's last status; closed until a connection is made.
    GatewayStatus link = GatewayStatus::closed;

    ConnectionNotice notice() const;
    bool operator==(const ConnectionNoticeState&) const = default;
};

// The notice's text, empty for none.
QString connectionNoticeText(ConnectionNotice notice);

// Follows the platform's connectivity and the gateway's status: a gateway
// that had to retry (at start or after a drop) means the backend is out of
// reach until it opens again.
class ConnectionNoticeNotifier final : public StateNotifier<ConnectionNoticeState>
{
public:
    using StatusSubscribe = std::function<std::function<void()>(std::function<void(GatewayStatus)>)>;

    // Without a subscription the link stays at `current`.
    ConnectionNoticeNotifier(StateContainer& state, StatusSubscribe subscribe = {},
                             GatewayStatus current = GatewayStatus::closed);
    ~ConnectionNoticeNotifier() override;

    void setLink(GatewayStatus status);
    void setNetworkUp(bool up);

private:
    std::function<void()> _unsubscribe;
};

class SessionHost;
// The gateway status of whichever account the host holds now, followed across sign-ins; a change
// of account tells the new gateway's status at once.
ConnectionNoticeNotifier::StatusSubscribe followedAccountLinkStatus(SessionHost& host);

extern const Provider<ConnectionNoticeNotifier> connectionNoticeProvider;

} // namespace tolvik
