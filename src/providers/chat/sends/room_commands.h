#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;
struct ChatRoom;

// What the chat list, the room header and the member sheets ask of the chat
// state about a room: pins, archive, list sections, visibility, member levels,
// members, leaving, refreshing and taking a room out of the state; clearing
// and blocking go to the chat action queue for the drain. A command with an
// optimistic change puts the old value back when the backend refuses.
// Made by ChatNotifier::roomCommands().
class RoomCommands
{
public:
    RoomCommands(ChatNotifier& holder, ChatSteps& steps);
    RoomCommands(const RoomCommands&) = delete;
    RoomCommands& operator=(const RoomCommands&) = delete;

    // Never fail; a refusal undoes the pin and its preference.
    [[nodiscard]] QCoro::Task<void> pinChat(QString roomId);
    [[nodiscard]] QCoro::Task<void> unpinChat(QString roomId);
    // True when the backend accepted.
    [[nodiscard]] QCoro::Task<bool> archiveChat(QString roomId);
    [[nodiscard]] QCoro::Task<bool> unarchiveChat(QString roomId);
    // None on success, else the text the chat list shows.
    [[nodiscard]] QCoro::Task<std::optional<QString>> setListSection(QString roomId, ChatListSection section);
    // A move the backend made as part of another command; nothing is sent.
    void noteListSection(const QStringList& roomIds, ChatListSection section);
    [[nodiscard]] QCoro::Task<bool> setRoomDefaultListSection(QString roomId, ChatListSection section);
    // Emptied here at once; the clear waits in the chat action queue. Always true.
    [[nodiscard]] QCoro::Task<bool> clearChat(QString roomId);
    // Only in a direct room whose one other member is a person: true when the
    // block was queued; false (nothing changed) otherwise. Throws when the
    // room is neither listed nor open.
    [[nodiscard]] QCoro::Task<bool> blockUser(QString roomId);
    // The backend's error reaches the caller after the old level is put back.
    [[nodiscard]] QCoro::Task<void> setMemberAccessLevel(QString roomId, QString memberId, QString level);
    void applyRoomAdminIds(const QString& roomId, const QStringList& adminIds);
    void applyParticipantLevel(const QString& roomId, const QString& memberId, const QString& level);
    // The open room's roster when it is open, else the known roster, else empty.
    QList<ChatParticipant> participantsFor(const QString& roomId) const;
    // After outside people or e-mail guests were added; nothing is sent.
    void markRoomExternal(const QString& roomId, bool byEmail);
    [[nodiscard]] QCoro::Task<void> setRoomVisibility(QString roomId, RoomVisibility visibility,
                                                      bool openEarlierWork = false);
    void applyRoomVisibility(const QString& roomId, RoomVisibility visibility);
    // The open room when it has the id, else the first listed one.
    std::optional<ChatRoom> roomById(const QString& roomId) const;
    // An admin is demoted to "participate" first. Throws when the room is neither listed nor open.
    [[nodiscard]] QCoro::Task<void> removeMemberFromGroup(QString roomId, QString memberId);
    // The room the conversation now lives in (a new one when a direct chat became a group).
    [[nodiscard]] QCoro::Task<QString> addMemberToGroup(QString roomId, QString memberId, bool shareHistory = false);
    // Never fails.
    [[nodiscard]] QCoro::Task<void> refreshChatRoom(QString roomId);
    // The room stays listed and readable.
    void markRoomLeft(const QString& roomId);
    void removeChatRoomFromState(const QString& roomId, bool hideUntilNewMessage = true);
    void updateDraftPreview(const QString& roomId, const QString& text);
    // Stores the room's draft text and shows it in the list; a write that fails throws, so the
    // caller can tell its user the draft was not kept.
    [[nodiscard]] QCoro::Task<void> storeDraft(QString roomId, QString text);
    void updateDraftAttachmentsPreview(const QString& roomId, const QList<Json>& attachments);

private:
    [[nodiscard]] QCoro::Task<void> setPinned(QString roomId, bool pinned);
    [[nodiscard]] QCoro::Task<bool> setArchived(QString roomId, bool archived);
    void applyPinned(const QString& roomId, bool pinned);
    void applyArchived(const QString& roomId, bool archived);
    void applyListSection(const QString& roomId, std::optional<ChatListSection> section);
    void applyDefaultListSection(const QString& roomId, ChatListSection section);
    void applyRefreshed(const ChatRoom& fresh, quint64 readFrom);
    void takeOutOfList(const QString& roomId);
    std::optional<ChatRoom> listed(const QString& roomId) const;
    void savePinnedIds();
    void saveListed(const QString& roomId);

    ChatNotifier* _holder;
    ChatSteps* _steps;
};

} // namespace tolvik
