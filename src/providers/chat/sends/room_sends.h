#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/media/unreadable_links.h"
#include "providers/chat/sends/send_origin.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/send_permit.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class ChatNotifier;
class ChatSteps;

// Message id -> why the backend refused it; entries are only ever added.
using SendRefusals = QMap<QString, QString>;
extern const Provider<ValueNotifier<SendRefusals>> sendRefusalsProvider;

// How many times the send queue failed to reach the disk since it last did
// (0: what waits to send is on disk). Each rise is one thing to tell the user.
extern const Provider<ValueNotifier<int>> unsavedSendsProvider;
inline constexpr const char* kUnsavedSendsText =
    "A message could not be saved on this device (is the disk full?), so it was not sent. "
    "Its text is back in the message box.";

// A text queued into a room that could not be kept or sent; its message is
// the sentence the caller shows.
class SendStateError : public std::runtime_error
{
public:
    explicit SendStateError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The optional parts of RoomSends::sendMessage.
struct RoomSendOptions
{
    std::optional<QString> audience;
    std::optional<qint64> audioDurationSeconds;
    std::optional<QString> authorId;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    std::optional<QString> fileUrl;
    bool isVideoNote = false;
    std::optional<QString> localFilePath;
    std::optional<QString> mediaGroupId;
    std::optional<QList<MessageMention>> mentions;
    std::optional<SendOrigin> origin;
    std::optional<QString> pendingId;
    std::optional<QStringList> privateTo;
    std::optional<QString> replyToId;
    std::optional<QList<UnreadableShareRequest>> shareUnreadable;
};

// The optional parts of RoomSends::keepWritten.
struct RoomKeepOptions
{
    std::optional<QString> audience;
    std::optional<QString> fileUrl;
    std::optional<QString> localFilePath;
    std::optional<QList<MessageMention>> mentions;
    std::optional<QStringList> privateTo;
    std::optional<QString> replyToId;
    std::optional<QList<UnreadableShareRequest>> shareUnreadable;
};

// The optional parts of RoomSends::postWritten.
struct RoomPostOptions
{
    bool isForwarded = false;
    bool keep = true; // false: a failed send is never kept instead
    QList<MessageMention> mentions;
};

// Sending from the chat state: the optimistic row shown at once, the hand-over
// to the account's outbox (or a direct send before it exists), what became of
// each send, media placeholders, polls, and texts written for an origin that
// are sent only under their author or kept for that author's next sign-in.
class RoomSends
{
public:
    static constexpr const char* kBlockedByPeerText = "this person is not accepting messages from you";
    static constexpr const char* kBlocksPeerText = "you blocked this person; unblock them to send a message";

    // What the sends reach outside the chat state; unset ones do nothing.
    struct Hooks
    {
        // Agents predicted to answer a message shown as pending turns.
        std::function<void(const QList<MessageMention>& mentions, const QString& messageId,
                           const ChatRoom& room, const QString& senderId, const std::optional<QString>& replyToId)>
            openAgentTurns;
    };

    using SendOptions = RoomSendOptions;
    using KeepOptions = RoomKeepOptions;
    using PostOptions = RoomPostOptions;

    RoomSends(ChatNotifier& holder, ChatSteps& steps);
    ~RoomSends();
    RoomSends(const RoomSends&) = delete;
    RoomSends& operator=(const RoomSends&) = delete;

    Hooks& hooks() { return _hooks; }

    // --- sending into the open room ---
    // The id the message is shown or kept under; none when nothing was sent, shown or kept.
    [[nodiscard]] QCoro::Task<std::optional<QString>> sendMessage(QString content, MessageType messageType,
                                                                  SendOptions options = {});
    [[nodiscard]] QCoro::Task<std::optional<QString>> sendTextToRoom(QString roomId, QString content,
                                                                     SendOrigin origin);
    // The first row of the open list with that id.
    std::optional<ChatMessage> findMessageById(const QString& messageId) const;
    // Completes when the poll was created or given up.
    [[nodiscard]] QCoro::Task<void> createPollOptimistic(bool allowMultiple, QStringList options,
                                                         std::optional<QStringList> privateTo, QString question,
                                                         QString roomId);

    // --- send outcomes ---
    void finalizeSentRow(const ChatMessage& message);
    void noteSendRefusal(const QString& roomId, const QString& messageId, const QString& text);
    // A failed row pending again and sent by the outbox; a row that failed
    // before the outbox existed is queued in it now.
    [[nodiscard]] QCoro::Task<void> retryV2FailedMessage(QString roomId, QString messageId);
    [[nodiscard]] QCoro::Task<void> discardV2FailedMessage(QString roomId, QString messageId);
    // Calls run one after another in call order; a failure reaches its caller.
    [[nodiscard]] QCoro::Task<void> replacePendingMessageAndSend(QString pendingId, QString fileUrl, QString fileName,
                                                                 qint64 fileSize);
    [[nodiscard]] QCoro::Task<void> recoverStuckSendsOnOpen();
    // Texts kept for the signed-in account in the room, without outbox-only metadata.
    QList<ChatMessage> keptIn(const QString& roomId) const { return keptIn(*_holder, *_steps, roomId); }
    static QList<ChatMessage> keptIn(const ChatNotifier& holder, const ChatSteps& steps, const QString& roomId);
    // `list` itself when nothing is added, else with the room's kept texts in sequence order.
    QList<ChatMessage> withKept(const QString& roomId, const QList<ChatMessage>& list) const
    {
        return withKept(*_holder, *_steps, roomId, list);
    }
    static QList<ChatMessage> withKept(const ChatNotifier& holder, const ChatSteps& steps, const QString& roomId,
                                       const QList<ChatMessage>& list);
    void showKept(OptimisticOutbox& outbox, const QList<ChatMessage>& kept);

    // --- origins and kept texts ---
    std::optional<SendOrigin> originIn(const QString& roomId,
                                       const std::optional<QString>& expectedAuthorId = std::nullopt) const;
    SendPermit actingAs(const QString& authorId) const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> postTextToRoom(QString roomId, QString content, SendOrigin origin,
                                                                     QList<MessageMention> mentions = {});
    [[nodiscard]] QCoro::Task<DirectSend<ChatMessage>> postWritten(SendOrigin origin, QString content,
                                                                   PostOptions options = {});
    [[nodiscard]] QCoro::Task<std::optional<QString>> keepWritten(SendOrigin origin, QString content,
                                                                  MessageType messageType, KeepOptions options = {});
    [[nodiscard]] QCoro::Task<KeepResult> keepForAuthor(ChatMessage message);
    // Fails with SendStateError: "You are signed out.", "The reply could not
    // be kept for you." or "The reply could not be sent.".
    [[nodiscard]] QCoro::Task<void> queueTextInRoom(QString roomId, QString content, QString messageId);
    void openPendingAgentTurns(const QString& messageId, const QString& senderId,
                               const std::optional<QList<MessageMention>>& mentions = std::nullopt,
                               const std::optional<QString>& replyToId = std::nullopt,
                               const std::optional<ChatRoom>& target = std::nullopt);

    // The media context of a message: duration, group and video-note flag; none when none applies.
    static std::optional<Json> buildMediaAiContext(bool isVideoNote, const std::optional<QString>& mediaGroupId,
                                                   const std::optional<qint64>& audioDurationSeconds);
    // A failure for want of the network (refused, unknown host, unreachable,
    // time-out, closed): such a send waits in the offline queue.
    static bool isNetworkFailure(const std::exception_ptr& error);

private:
    QString nextLocalId();
    // Every list and store of the room; the open list only while the room is open.
    void showRow(const QString& roomId, const ChatMessage& row);
    // The row of that id, changed, wherever the room holds it.
    void changeRow(const QString& roomId, const QString& messageId,
                   const std::function<ChatMessage(const ChatMessage&)>& change);
    void saveStarted(const ChatMessage& row, const char* what);
    void statusStarted(const QString& messageId, const QString& status);
    void previewStarted(const QString& roomId, const ChatMessage& row);
    void setError(const QString& text);
    // The direct send of the open room before an outbox exists.
    [[nodiscard]] QCoro::Task<std::optional<QString>> sendDirect(ChatMessage row, QString roomId, User user);
    // The row leaves the room: its history store, the room's cache and the open list.
    void withdrawRow(const QString& roomId, const QString& messageId);
    // A send the queue could not write: its row leaves the room and its text goes back to the
    // room's composer, before what is typed there now.
    [[nodiscard]] QCoro::Task<void> giveBackUnkept(QString roomId, ChatMessage row);
    [[nodiscard]] QCoro::Task<void> replaceImpl(QString pendingId, QString fileUrl, QString fileName, qint64 fileSize);
    // False when the retry copy could not be written: the user has been told and a text is
    // back in its room's message box.
    [[nodiscard]] QCoro::Task<bool> queueOffline(ChatMessage row, User user);

    ChatNotifier* _holder;
    ChatSteps* _steps;
    Hooks _hooks;
    Completer<void> _replaceSendChain;
};

} // namespace tolvik
