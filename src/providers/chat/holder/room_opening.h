#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;
class RoomGapFill;

// Opening a room in the chat holder: shown at once from what is held, merged with the chat
// cache's rows, then caught up with the server (its record, roster, a first page or a sync, gaps,
// the read sent); closing it, releasing it, and opening one from a push.
class RoomOpening final
{
public:
    struct SelectChatOptions
    {
        std::optional<QString> hintTeamId;
        bool markAsReadOnOpen = true; // false: opens without clearing the unread state
        bool summonsRail = true;      // false: the chat rail is not raised
    };
    struct PushMessage
    {
        std::optional<QString> content;
        std::optional<QString> messageId;
        std::optional<QString> senderActorKind;
        std::optional<QString> senderAvatar;
        std::optional<QString> senderId;
        std::optional<QString> senderName;
    };
    // What opening and catch-up call of areas outside the chat state; unset ones do nothing.
    struct OpenRoomHooks
    {
        std::function<void()> summonChatRail;                              // the rail raised
        std::function<void()> dismissChatRail;                             // the open room closed
        std::function<void(const QString& roomId)> clearRoomBanners;       // its banners removed
        std::function<void()> resetRoomPanes;                              // a visit starts
        std::function<void(const QString& roomId)> recoverStuckSendsOnOpen;
        std::function<void(const QString& roomId)> clearMissedCalls;
        std::function<QCoro::Task<void>(QString roomId)> sendRoomRead;    // none: ChatService::markRoomAsRead
        std::function<void(const QString& roomId, bool markedUnread)> applyMarkedUnread;
        std::function<void(const QString& roomId, const QString& userId)> settleReceipts;
    };

    RoomOpening(ChatNotifier& chat, ChatSteps& steps);
    ~RoomOpening();
    RoomOpening(const RoomOpening&) = delete;
    RoomOpening& operator=(const RoomOpening&) = delete;

    // Shows the room at once from what is held here, then merges the chat
    // cache's rows and catches up in the background.
    [[nodiscard]] QCoro::Task<void> selectChat(QString roomId, SelectChatOptions options);
    [[nodiscard]] QCoro::Task<void> selectChat(QString roomId) { return selectChat(std::move(roomId), SelectChatOptions{}); }
    // Closes the open room.
    void clearSelectedChat();
    std::optional<ChatRoom> currentSelectedChat() const;
    // A room page went away; `next` is the room of the topmost room page left.
    void releaseSelectedChat(const QString& released, const std::optional<QString>& next);
    // Opens a room at once from what is known here; no network call.
    void prepareChatFromPush(const QString& roomId, const std::optional<QString>& teamId = std::nullopt,
                             const PushMessage& push = {});
    // The placeholder shown for a room known nowhere yet, or none.
    std::optional<ChatRoom> placeholderFor(const QString& roomId) const;

    [[nodiscard]] QCoro::Task<void> gapFillRoom(QString roomId);
    // The gateway stayed connected since the room was last caught up.
    bool isLiveSinceLastOpen(const QString& roomId) const;
    int markCaughtUp(const QString& roomId, int epoch);
    OpenRoomHooks& openRoomHooks() { return _openHooks; }
    // Fills the gaps the room's detector found (a live message arrived past one).
    [[nodiscard]] QCoro::Task<void> fillDetectedGaps(QString roomId);
    // Makes the opening's parts over the holder's state, once while the holder is built.
    void install();
    // Forgets when each room was last caught up (another account signs in).
    void forgetCaughtUp() { _caughtUpEpochByRoom.clear(); }
    // The room list load merges the open room again from the chat cache, without a catch-up.
    void reloadOpenRoomFromCache(const ChatRoom& room, const QList<ChatParticipant>& roster);
    // The room's placeholder is no longer needed (its record is listed).
    void forgetPlaceholder(const QString& roomId) { _placeholderRooms.remove(roomId); }

private:
    // The newest page read for the room's reconciler while it is being opened.
    using HydrationSeed = Completer<std::optional<QList<ChatMessage>>>;
    HydrationSeed startHydration(const QString& roomId);
    ChatRoom placeholderRoom(const QString& roomId, const std::optional<QString>& teamId) const;
    [[nodiscard]] QCoro::Task<void> hydrateRoomFromLocalDb(QString roomId);
    [[nodiscard]] QCoro::Task<void> loadAndMergeFromDB(QString roomId, QList<ChatMessage> shown,
                                                       std::optional<ChatRoom> room, QList<ChatParticipant> roster,
                                                       bool markAsReadOnOpen, std::optional<QList<ChatMessage>> dbRows,
                                                       bool runBackground, HydrationSeed seed);
    [[nodiscard]] QCoro::Task<void> runSelectChatBackground(QString roomId, std::optional<ChatRoom> room,
                                                            QList<ChatParticipant> roster, QList<ChatMessage> merged,
                                                            std::optional<QString> userId, bool fully,
                                                            bool markAsReadOnOpen, HydrationSeed seed);
    [[nodiscard]] QCoro::Task<void> applyOpenRoster(QString roomId, ChatRoom room, QList<ChatParticipant> roster);
    void applyColdOpenPage(const QString& roomId, const std::optional<QList<ChatMessage>>& page);
    // The room's texts the outbox keeps for their author, added to `list`.
    QList<ChatMessage> withKept(const QString& roomId, QList<ChatMessage> list) const;

    ChatNotifier& _chat;
    ChatSteps& _steps;
    OpenRoomHooks _openHooks;
    std::unique_ptr<RoomGapFill> _gapFill;
    QHash<QString, ChatRoom> _placeholderRooms;
    QHash<QString, int> _caughtUpEpochByRoom;
};

} // namespace tolvik
