#pragma once

#include "models/chat/gateway/inbox_event.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tolvik {

template<typename E>
class GatewayCatchUp;

// A view's follow of one inbox feed: each event goes to `apply`, and `fetch` reads again after
// every opening of the gateway (and at once unless told otherwise); while a fetch runs, events
// wait and are applied on top of its result. Nothing runs after `dispose` or destruction.
class GatewayFollow
{
public:
    struct Options
    {
        bool catchUpNow = true;
        GatewayConnectHook onConnect; // empty: no gateway, only events
    };

    GatewayFollow(std::function<QCoro::Task<void>(InboxEvent)> apply, std::function<QCoro::Task<void>()> fetch,
                  InboxEventSource events, Options options);
    ~GatewayFollow();
    GatewayFollow(const GatewayFollow&) = delete;
    GatewayFollow& operator=(const GatewayFollow&) = delete;

    void dispose();

private:
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _catchUp;
};

} // namespace tolvik
