#include "providers/connectivity/gateway_follow.h"

#include "services/gateway/gateway_catch_up.h"

#include <utility>

namespace tolvik {

GatewayFollow::GatewayFollow(std::function<QCoro::Task<void>(InboxEvent)> apply,
                             std::function<QCoro::Task<void>()> fetch, InboxEventSource events, Options options)
{
    GatewayCatchUp<InboxEvent>::Options catchUp;
    catchUp.catchUpNow = options.catchUpNow;
    catchUp.onConnect = std::move(options.onConnect);
    _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(std::move(apply), std::move(fetch), std::move(events),
                                                            std::move(catchUp));
}

GatewayFollow::~GatewayFollow() = default;

void GatewayFollow::dispose()
{
    _catchUp->dispose();
}

} // namespace tolvik
