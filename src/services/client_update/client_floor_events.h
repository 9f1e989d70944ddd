#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QObject>

#include <functional>

namespace tolvik {

using Json = nlohmann::ordered_json;

class ChatGateway;

// The events of the realtime topic "system:client_floor", each as its data
// object. The inbox router publishes here once it runs; until then
// listenOn() subscribes the topic on a gateway directly.
class ClientFloorEvents : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kTopic = "system:client_floor";
    static constexpr const char* kEventType = "client.floor_changed";

    static ClientFloorEvents& instance();

    void publish(const Json& data);
    // Subscribes the topic; answers the remover of that subscription.
    std::function<void()> listenOn(ChatGateway& gateway);

Q_SIGNALS:
    void floorEvent(const nlohmann::ordered_json& data);
};

} // namespace tolvik
