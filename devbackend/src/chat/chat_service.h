#pragma once

#include "json_util.h"
#include "request_body.h"

#include <nlohmann/json.hpp>
#include "store.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QStringList>

#include <functional>

namespace tolvik::devbackend {

class EventHub;

// A refusal of a chat operation, shared by the gateway ("err") and HTTP.
struct ChatRefusal
{
    int status = 400;
    QString code;
    QString message;
    bool asDetail = false; // answered as {"detail": message}
};

struct SendOutcome
{
    Json message;           // the stored row (with "server_seq_id") when accepted
    bool duplicate = false; // an earlier send with the same key or id was answered
    std::optional<ChatRefusal> refusal;
};

// Rooms, messages and receipts: one implementation behind the gateway's
// "send"/"receipt" and the HTTP routes, so both store and publish alike.
class ChatService
{
public:
    ChatService(Store& store, EventHub& hub) : _store(store), _hub(hub) {}

    // Stores a message sent by userId; de-duplicated by the idempotency key
    // (or, without one, the message id). Publishes "chat.message" on the
    // inbox of every participant, the sender included.
    // `data` as the client sent it: its key reads are noted for the contract record.
    SendOutcome send(const QString& userId, const RequestBody& data, const QString& idempotencyKey);
    // {"room_id","kind","delivered_via"?,"read_at"?}; publishes "chat.receipt" (with the
    // newly covered "message_ids") to the others, and a read also to the reader
    // with "chat.counts", for the reader's other devices.
    std::optional<ChatRefusal> receipt(const QString& userId, const RequestBody& data);
    // {"room_id","is_typing","audience"?}; live only, to the other participants.
    std::optional<ChatRefusal> typing(const QString& userId, const RequestBody& data);

    RoomRecord createRoom(const QString& type, const QString& name, const QString& teamId, const QString& createdBy,
                          const QStringList& memberIds);
    Json roomJson(const RoomRecord& room, const QString& viewerId);
    QString displayName(const QString& userId);

    // Blocks between people (chat_send_blocks.cpp), kept in the store with the blocked-people list:
    // a send into a direct room between a blocker and the one blocked is refused with the 403 the client reads.
    void block(const QString& userId, const QString& blockedUserId);
    bool hasBlocked(const QString& userId, const QString& otherUserId) const;
    std::optional<ChatRefusal> blockRefusal(const QString& roomId, const QString& senderId);

    // Hears every message stored by `send` (not a repeated one), after it was published.
    void addSentListener(std::function<void(const Json& message)> listener) { _sentListeners.append(std::move(listener)); }

private:
    Store& _store;
    EventHub& _hub;
    QList<std::function<void(const Json&)>> _sentListeners;
};

QString roomScope(const QString& roomId);

} // namespace tolvik::devbackend
