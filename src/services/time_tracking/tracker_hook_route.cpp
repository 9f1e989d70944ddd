#include "services/time_tracking/tracker_hook_route.h"

#include "services/browser_bridge/browser_bridge_local_server.h"
#include "utils/async/spawn.h"

#include <QStringDecoder>

#include <stdexcept>

namespace tolvik {

void TrackerHookRoute::install(BrowserBridgeLocalServer& server, const QString& hookToken, Apply apply)
{
    if (hookToken.isEmpty() || !apply)
        return;
    server.route(prefix(), [apply](BridgeRequest request, QString rest) -> QCoro::Task<BridgeResponse> {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(request.body);
        if (utf8.hasError())
            throw std::runtime_error("hook body is not UTF-8");
        if (text.size() > kMaxBodyChars)
            co_return BridgeResponse{404, {}, {}};
        co_return BridgeResponse{apply(rest, request.body) ? 204 : 404, {}, {}};
    });
    spawn(server.start(), "bridge start");
}

} // namespace tolvik
