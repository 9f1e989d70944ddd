#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/composer/mention_seating_outcome.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_moves.h"
#include "models/chat/messages/message_receipt_info.h"
#include "models/common/access_preview.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/meetings/scheduled_call.h"
#include "services/gateway/inbox_events.h"
#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
struct GroupCallJoin;
struct SendPermit;

// The window's account's chat reads and reports that room and sharing screens make beside the chat
// holder's state: which room is viewed, last reads, single messages, room people, the room's
// meetings and the workspace roster. Rebuilt over the next account's: a screen reads it when it
// calls, so each call speaks as the account signed in then. Its state says whether one is.
class ChatAccountCalls final : public StateNotifier<bool>
{
public:
    // `session` none: signed out; reports go nowhere, reads answer nothing or refuse as documented.
    // `tokens` speak for the meetings read (the window's, which a test may set while signed out).
    ChatAccountCalls(AccountSession* session, std::function<std::optional<QString>()> tokens);

    // Tells presence and the gateway listener which room the user views (none: no room).
    void reportViewedRoom(const std::optional<QString>& roomId) const;
    // The server's last-read message of a room; none when unknown or signed out.
    [[nodiscard]] QCoro::Task<std::optional<QString>> lastReadMessageId(QString roomId) const;
    // The message a reply quotes; NotSignedInException signed out.
    [[nodiscard]] QCoro::Task<std::optional<ChatMessage>> replyParent(QString messageId) const;
    // One message by id from the server; none signed out.
    [[nodiscard]] QCoro::Task<std::optional<ChatMessage>> messageById(QString messageId) const;
    // The room's people from the server; NotSignedInException signed out.
    [[nodiscard]] QCoro::Task<QList<ChatParticipant>> participants(QString roomId) const;
    // Deletes the account's posted message under `permit`; false (nothing sent) signed out.
    [[nodiscard]] QCoro::Task<bool> deleteMessage(QString messageId, SendPermit permit) const;
    // As deleteMessage, under a permit of `ownerUserId` that holds while `maySend` says so.
    [[nodiscard]] QCoro::Task<bool> deleteOwnMessage(QString messageId, QString ownerUserId,
                                                     std::function<bool()> maySend) const;
    // Stars the message for the account; NotSignedInException signed out.
    [[nodiscard]] QCoro::Task<void> starMessage(QString messageId) const;
    // The room's pinned messages from the server; NotSignedInException signed out.
    [[nodiscard]] QCoro::Task<QList<ChatMessage>> pinnedMessages(QString roomId) const;
    // Who a move of messages or of a thread would let see what; NotSignedInException signed out.
    [[nodiscard]] QCoro::Task<AccessPreview> previewMessageMove(QStringList messageIds, MoveTarget target) const;
    [[nodiscard]] QCoro::Task<AccessPreview> previewThreadMove(QString threadId, QString targetRoomId) const;
    // Who got and read a message; NotSignedInException signed out.
    [[nodiscard]] QCoro::Task<std::optional<MessageReceiptInfo>> messageReceiptInfo(QString roomId,
                                                                                    QString messageId) const;
    // Starts keeping the message's media file on the device; nothing signed out.
    void cacheMedia(const ChatMessage& message) const;
    // The folder where the account's messages still sending keep their files; empty signed out.
    QString outboxStashFolder() const;
    // Stops an agent's run, or retries its turn, as the account; NotSignedInException signed out.
    [[nodiscard]] QCoro::Task<bool> stopAgentRun(QString runId) const;
    [[nodiscard]] QCoro::Task<void> retryAgentTurn(QString runId) const;
    // Calls `told` with each mention seating outcome of the account's sends while `context` lives;
    // signed out none arrives (an invalid connection).
    QMetaObject::Connection watchMentionSeating(QObject* context,
                                                std::function<void(const MentionSeatingOutcome&)> told) const;
    // The rooms' people as they are now, for mentions; none signed out or when a room cannot be read.
    [[nodiscard]] QCoro::Task<std::optional<QMap<QString, QList<ChatParticipant>>>> mentionRosters(
        QStringList roomIds) const;
    // A profile picture's bytes from the account's profile image cache; none signed out or unloadable.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> profileImage(QString url) const;
    // Calls `sink` with each "agent.run" event of the run the account's inbox routes; the answer stops
    // it. Signed out nothing arrives.
    std::function<void()> watchAgentRun(QString runId, std::function<void(InboxEvent)> sink) const;
    // Runs `hook` at every reconnect of the account's gateway; the answer removes it. Signed out: never.
    std::function<void()> onGatewayReconnect(std::function<void()> hook) const;
    // The room's scheduled meetings, asked as the account.
    [[nodiscard]] QCoro::Task<QList<ScheduledCall>> roomMeetings(QString roomId) const;
    // How many times the account's gateway has opened; 0 signed out.
    int gatewayOpenCount() const;
    // Calls `onData` with each "meetings.meeting" event the account's inbox routes; the answer
    // stops it. Signed out nothing arrives.
    std::function<void()> subscribeMeetingEvents(std::function<void(const Json&)> onData) const;
    // Calls `changed` each time a call comes to be on, or stops being on, on this device (the
    // account's live call sessions); the answer stops it. Signed out nothing arrives.
    std::function<void()> followCallSessions(std::function<void()> changed) const;
    // The room's group call to join, if one is going on; none signed out.
    [[nodiscard]] QCoro::Task<std::optional<GroupCallJoin>> resolveGroupCall(QString roomId) const;
    // Asks the backend to create the call's session; nothing signed out.
    void fireSessionCreation(QString callId, CallType type, QString roomId, QStringList calleeIds) const;
    // Joins a call's session; nothing signed out.
    // False when the call is already over.
    [[nodiscard]] QCoro::Task<bool> joinCallSession(QString sessionId) const;
    // The workspace's people matching `query` (then people outside it for an e-mail); none signed out.
    [[nodiscard]] QCoro::Task<QList<User>> searchWorkspaceRoster(QString query, std::optional<QString> teamId) const;

private:
    AccountSession* _session = nullptr;
    std::function<std::optional<QString>()> _tokens;
};

extern const Provider<ChatAccountCalls> chatAccountCallsProvider;
class StateContainer;
// The message a reply quotes, asked of the window's account at each call (replyParent); once the
// window is gone, NotSignedInException.
std::function<QCoro::Task<std::optional<ChatMessage>>(const QString& messageId)> windowReplyParents(StateContainer& state);

} // namespace tolvik
