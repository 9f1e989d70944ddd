#pragma once

#include "utils/json/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// One routed event of the signed-in user's inbox or a system topic.
struct InboxEvent
{
    QString kind;                       // the frame's "type", e.g. "chat.message"
    QString roomId;                     // the scope after "chat:"; empty for any other scope
    Json data = Json::object();         // the frame's "data"
    std::optional<QString> recipientId; // whose inbox delivered it; none for system topics
};

// Subscribes a sink to a feed of inbox events; returns the unsubscriber.
using InboxEventSource = std::function<std::function<void()>(std::function<void(InboxEvent)>)>;

// Registers a callback run on every opening of the gateway; returns its remover.
using GatewayConnectHook = std::function<std::function<void()>(std::function<void()>)>;

} // namespace tolvik
