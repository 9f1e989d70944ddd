#pragma once

#include "utils/time/instant.h"
#include "utils/async/alive_token.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
struct ChatMessage;
struct ChatRoom;

// The ids whose receipts a transcript asks for: the user's own, sent (not
// optimistic) messages created before the list opened the room.
QStringList ownReceiptIds(const QList<ChatMessage>& messages, const std::optional<QString>& userId, Instant openedAt);

// What a transcript asks other parts for while it shows a room: receipts of
// the user's earlier messages, the e-mail delivery states of a room with
// outside participants, and each image or video handed to the media cache once.
class TranscriptFetches
{
public:
    // Where the asks go; an empty one goes to the window's holders and the media cache.
    struct Targets
    {
        std::function<void(const QString& roomId, const QStringList& ids, bool group)> receipts;
        std::function<void(const QString& roomId)> deliveryStates;
        std::function<void(const ChatMessage& message)> cacheMedia;
        // Brings the statuses of the user's messages in line with the room's receipts and members.
        std::function<void(const QString& roomId)> reconcile;
    };

    explicit TranscriptFetches(StateContainer& state, Targets targets = {});
    ~TranscriptFetches();

    // A room is opened: receipts count only messages older than now; delivery states are refreshed.
    void roomOpened(const ChatRoom& room);
    // The room changed or its number of messages did.
    void askReceipts(const ChatRoom& room, const QList<ChatMessage>& messages, const std::optional<QString>& userId,
                     bool group);
    // A row was built for `message`: its media goes to the cache the first time only.
    void rowBuilt(const ChatMessage& message);
    // At each drawing: a group room with rows of its own reconciles its statuses
    // whenever its read or delivery receipts or the open room's members change.
    void watchGroupStatuses(const ChatRoom& room, const QList<ChatMessage>& messages, bool group);

    void setTargets(Targets targets);

private:
    StateContainer& _state;
    Targets _targets;
    Instant _openedAt;
    QSet<QString> _prefetchedMediaIds; // kept across rooms: once per message for the list's life
    std::unique_ptr<QObject> _groupWatch; // its death ends the listeners of the watched room
    QString _watchedRoomId;
    AliveToken _alive;
};

} // namespace tolvik
