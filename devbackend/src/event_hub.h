#pragma once

#include "json_util.h"

#include <QString>

namespace tolvik::devbackend {

class Store;

// Where published events reach live sockets (the gateway implements it).
class LiveDelivery
{
public:
    virtual ~LiveDelivery() = default;
    // A "msg" frame on `topic` to the user's sockets subscribed to it.
    virtual void deliverToUser(const QString& userId, const QString& topic, const Json& data) = 0;
    // A "msg" frame to every socket subscribed to `topic`.
    virtual void deliverToTopic(const QString& topic, const Json& data) = 0;
};

QString inboxTopic(const QString& userId);

// Publishes events: inbox events are stored first (the durable inbox), then
// delivered to live sockets; topic events are live only.
class EventHub
{
public:
    explicit EventHub(Store& store) : _store(store) {}
    void setDelivery(LiveDelivery* delivery) { _delivery = delivery; }

    // Stores {"type","scope","data","inbox_id"} in the user's inbox and answers the inbox id.
    QString publishInbox(const QString& userId, const QString& type, const QString& scope, const Json& data);
    // Live only, not stored: typing and other passing signals.
    void publishLiveToUser(const QString& userId, const QString& type, const QString& scope, const Json& data);
    void publishTopic(const QString& topic, const QString& type, const QString& scope, const Json& data);

private:
    Store& _store;
    LiveDelivery* _delivery = nullptr;
};

} // namespace tolvik::devbackend
