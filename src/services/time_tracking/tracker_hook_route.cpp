#include "services/time_tracking/tracker_hook_route.h"

#include "services/browser_bridge/browser_bridge_local_server.h"
#include "services/browser_bridge/browser_bridge_pairing.h"
#include "utils/async/spawn.h"

namespace tolvik {

void TrackerHookRoute::install(BrowserBridgeLocalServer& server, const QString& hookToken, Apply apply)
{
    if (hookToken.isEmpty() || !apply)
        return;
    server.route(prefix(), [hookToken, apply](BridgeRequest request, QString rest) -> QCoro::Task<BridgeResponse> {
        const QByteArray authorization = request.header("authorization").value_or(QByteArray());
        const QByteArray bearer = "Bearer ";
        if (!authorization.startsWith(bearer) ||
            !BrowserBridgePairing::matches(hookToken, QString::fromUtf8(authorization.mid(bearer.size()))))
            co_return BridgeResponse{403, {}, {}};
        co_return BridgeResponse{apply(rest, request.body) ? 204 : 404, {}, {}};
    });
    spawn(server.start(), "bridge start");
}

} // namespace tolvik
