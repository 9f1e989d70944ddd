#pragma once

#include "json_util.h"

#include <QString>

#include <memory>

namespace tolvik::devbackend {

class ContractRecord;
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
    LiveDelivery* delivery() const { return _delivery; }
    // Where each published event is also noted (the stand-in's contract record).
    void setContract(std::shared_ptr<ContractRecord> record) { _contract = std::move(record); }
    ContractRecord* contract() const { return _contract.get(); }

    // Stores {"type","scope","data","inbox_id"} in the user's inbox and answers the inbox id.
    QString publishInbox(const QString& userId, const QString& type, const QString& scope, const Json& data);
    // Live only, not stored: typing and other passing signals.
    void publishLiveToUser(const QString& userId, const QString& type, const QString& scope, const Json& data);
    void publishTopic(const QString& topic, const QString& type, const QString& scope, const Json& data);

private:
    void note(const QString& target, const QString& type, const QString& scope, bool stored);

    Store& _store;
    LiveDelivery* _delivery = nullptr;
    std::shared_ptr<ContractRecord> _contract;
};

} // namespace tolvik::devbackend
