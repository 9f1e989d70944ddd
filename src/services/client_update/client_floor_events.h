#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QObject>

namespace tolvik {

class ChatInboxRouter;

using Json = nlohmann::ordered_json;

// The "client.floor_changed" events of "system:client_floor", each as its
// data object, as an account's inbox router's `clientFloor` stream delivers them.
class ClientFloorEvents : public QObject
{
    Q_OBJECT
public:
    explicit ClientFloorEvents(ChatInboxRouter& router, QObject* parent = nullptr);

    void publish(const Json& data);

Q_SIGNALS:
    void floorEvent(const nlohmann::ordered_json& data);
};

} // namespace tolvik
