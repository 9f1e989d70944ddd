#pragma once

#include "models/calls/call_session.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;

// A call a screen wants placed in a room it is about to open; the room screen
// takes it (and clears it) once that room is open.
struct OutgoingCallRequest
{
    QString roomId;
    CallType type = CallType::voice;

    bool operator==(const OutgoingCallRequest&) const = default;
};
extern const Provider<ValueNotifier<std::optional<OutgoingCallRequest>>> outgoingCallRequestProvider;

// How the chat state starts conversations: direct chats found in the list
// (confirmed with the backend in the background) or asked of the backend,
// new rooms, e-mail and multi-person conversations, and calls placed from
// the open room. Made by ChatNotifier::conversations().
class ConversationStarts
{
public:
    ConversationStarts(ChatNotifier& holder, ChatSteps& steps);
    ConversationStarts(const ConversationStarts&) = delete;
    ConversationStarts& operator=(const ConversationStarts&) = delete;

    // A refusal of the background confirmation, as the caller wants to hear it.
    using RefusalHandler = std::function<void(std::exception_ptr refusal)>;

    struct DirectChatOptions
    {
        std::optional<QString> name;
        RefusalHandler onRefused;
        std::optional<QString> scopeTeamId; // none: the active workspace
        bool serverFirst = false;           // ask the backend even when a chat is listed
    };
    // Fails "User not authenticated" signed out; a refusal below 500 passes
    // unchanged; other failures fall back to the listed chat when there is
    // one; AccountChangedException after an account change.
    [[nodiscard]] QCoro::Task<ChatRoom> findOrCreateDirectChat(QString peerId, DirectChatOptions options);
    [[nodiscard]] QCoro::Task<ChatRoom> findOrCreateDirectChat(QString peerId)
    {
        return findOrCreateDirectChat(std::move(peerId), DirectChatOptions{});
    }

    // The first listed direct chat of both people in the workspace (none: rooms without a team).
    std::optional<ChatRoom> findExistingDirectChat(const QString& userId, const QString& peerId,
                                                   const std::optional<QString>& teamId) const;
    // The listed direct chat with the peer in the active workspace; asks nobody.
    std::optional<ChatRoom> listedDirectChat(const QString& peerId) const;
    // The deleted mark of the direct chats with the peer removed, then the list loaded again.
    [[nodiscard]] QCoro::Task<void> restoreDirectChatWith(QString peerId);

    struct CreateRoomOptions
    {
        std::optional<QString> name;
        QStringList guestAddresses;
        RefusalHandler onRefused;
        std::optional<RoomVisibility> visibility;
    };
    // A direct type with one member is the direct-chat lookup; otherwise the
    // user first among the members. Other failures than refusals and account
    // changes read "Failed to create chat room: <text>".
    [[nodiscard]] QCoro::Task<ChatRoom> createChatRoom(QStringList memberIds, ChatRoomType type,
                                                       CreateRoomOptions options);
    [[nodiscard]] QCoro::Task<ChatRoom> openConversation(QStringList guestAddresses, QStringList memberIds,
                                                         std::optional<QString> subject,
                                                         std::optional<QString> teamId);

    // A voice call to the open room's other people; never fails (the chat
    // state's error says why no call is shown).
    [[nodiscard]] QCoro::Task<void> initiateCall();
    void setActiveCallSession(const CallSession& session);
    void clearActiveCall();

    // The listed room with the room's id; the room is listed first when it was not.
    ChatRoom listDirectRoom(const ChatRoom& room);

private:
    [[nodiscard]] QCoro::Task<void> confirmDirectChat(ChatRoom listed, QString peerId, std::optional<QString> name,
                                                      RefusalHandler onRefused, std::optional<QString> teamId);
    std::optional<ChatRoom> ownAssistantHome(const QString& peerId) const;
    std::optional<QString> activeTeamId() const;

    ChatNotifier* _holder;
    ChatSteps* _steps;
};

} // namespace tolvik
