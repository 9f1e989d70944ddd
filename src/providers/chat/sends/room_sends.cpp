#include "providers/chat/sends/room_sends.h"

#include "providers/agents/pending_agent_turns_notifier.h"

#include "core/chat/pending_room_ids.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/sqlite_error.h"
#include "models/chat/rooms/chat_audience.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/message_list.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/analytics/analytics.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/poll_service.h"
#include "services/http/connection_loss.h"
#include "services/http/transport_error.h"
#include "services/sync/sync_engine.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QUuid>

#include <stdexcept>

namespace tolvik {

namespace {

QString roomSendsNewUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void roomSendsNote(const QString& line)
{
    qCDebug(logCategory("chat.send")).noquote() << line;
}

bool roomSendsHasText(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

} // namespace

const Provider<ValueNotifier<SendRefusals>> sendRefusalsProvider{
    "sendRefusalsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<SendRefusals>>(); }};

const Provider<ValueNotifier<int>> unsavedSendsProvider{
    "unsavedSendsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};

RoomSends::RoomSends(ChatNotifier& holder, ChatSteps& steps)
    : _holder(&holder)
    , _steps(&steps)
{
    _replaceSendChain.complete();
}

RoomSends::~RoomSends() = default;

std::optional<Json> RoomSends::buildMediaAiContext(bool isVideoNote, const std::optional<QString>& mediaGroupId,
                                                   const std::optional<qint64>& audioDurationSeconds)
{
    if (!audioDurationSeconds && !mediaGroupId && !isVideoNote)
        return std::nullopt;
    Json context = Json::object();
    if (audioDurationSeconds)
        context["audio_duration_seconds"] = *audioDurationSeconds;
    if (mediaGroupId)
        context["media_group_id"] = mediaGroupId->toStdString();
    if (isVideoNote)
        context["is_video_note"] = true;
    return context;
}

bool RoomSends::isNetworkFailure(const std::exception_ptr& error)
{
    // Only tells a lost connection apart; the send reports every other failure itself.
    const auto* transport = failureAs<TransportError>(error);
    return transport && isConnectionLoss(transport->kind());
}

QString RoomSends::nextLocalId()
{
    const qint64 millis = Clock::instance().now().micros() / 1000;
    return QStringLiteral("local_%1_%2").arg(millis).arg(_holder->actions().nextLocalId());
}

std::optional<ChatMessage> RoomSends::findMessageById(const QString& messageId) const
{
    for (const ChatMessage& message : _steps->messages().state().messages) {
        if (message.id == messageId)
            return message;
    }
    return std::nullopt;
}

// ---- helpers shared by the send paths ----

void RoomSends::showRow(const QString& roomId, const ChatMessage& row)
{
    ChatNotifier& h = *_holder;
    if (h.openRoomId() == roomId)
        _steps->messages().appendActive(row);
    _steps->cache().append(roomId, row);
    if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId))
        store->upsert(row);
}

void RoomSends::withdrawRow(const QString& roomId, const QString& messageId)
{
    ChatNotifier& h = *_holder;
    if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId)) {
        store->remove(messageId);
        _steps->cache().setCacheFor(roomId, store->toList());
        if (h.openRoomId() == roomId)
            h.history().stores().syncActiveFromReconcilerStore(roomId);
    } else {
        h.history().writes().removeMessagesFromRoom(roomId, QStringList{messageId});
    }
}

void RoomSends::changeRow(const QString& roomId, const QString& messageId,
                          const std::function<ChatMessage(const ChatMessage&)>& change)
{
    ChatNotifier& h = *_holder;
    if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId);
        store && store->contains(messageId)) {
        const ChatMessage held = *store->getById(messageId);
        store->remove(messageId);
        store->upsert(change(held));
    }
    MessageCacheNotifier& cached = _steps->cache();
    for (const ChatMessage& row : cached.cacheFor(roomId)) {
        if (row.id == messageId) {
            cached.replace(roomId, change(row));
            break;
        }
    }
    if (h.openRoomId() == roomId) {
        if (const std::optional<ChatMessage> shown = findMessageById(messageId))
            _steps->messages().replaceActive(change(*shown));
    }
}

void RoomSends::saveStarted(const ChatMessage& row, const char* what)
{
    spawn([](ChatDatabaseHelper* db, QList<ChatMessage> rows) -> QCoro::Task<void> {
        co_await db->messages().saveMessages(std::move(rows));
    }(&_steps->chatDb(), QList<ChatMessage>{row}), what);
}

void RoomSends::statusStarted(const QString& messageId, const QString& status)
{
    spawn([](ChatDatabaseHelper* db, QString id, QString value) -> QCoro::Task<void> {
        co_await db->queues().updateMessageStatus(id, value);
    }(&_steps->chatDb(), messageId, status), "chat.send status");
}

void RoomSends::previewStarted(const QString& roomId, const ChatMessage& row)
{
    try {
        _holder->events().updateChatRoomFromIncomingMessage(roomId, row);
    } catch (...) {
        // The preview catches up with the next message of the room.
        logCaughtFailure(logCategory("chat.send"), "updating a room's preview", QtDebugMsg);
    }
}

void RoomSends::setError(const QString& text)
{
    _steps->setChatState({.error = std::optional<QString>(text)});
}

void RoomSends::openPendingAgentTurns(const QString& messageId, const QString& senderId,
                                      const std::optional<QList<MessageMention>>& mentions,
                                      const std::optional<QString>& replyToId, const std::optional<ChatRoom>& target)
{
    const std::optional<ChatRoom> room = target ? target : _holder->state().selectedChat;
    if (!room)
        return;
    if (_hooks.openAgentTurns) {
        _hooks.openAgentTurns(mentions.value_or(QList<MessageMention>()), messageId, *room, senderId, replyToId);
        return;
    }
    ChatNotifier& h = *_holder;
    // A thread not created yet shares the membership of the room it grows in.
    QList<ChatParticipant> participants = h.state().getParticipantsForChat(room->id);
    if (participants.isEmpty() && room->parentRoomId)
        participants = h.state().getParticipantsForChat(*room->parentRoomId);
    _steps->container().read(pendingAgentTurnsProvider)
        .openForSend(mentions.value_or(QList<MessageMention>()), messageId, participants, *room,
                     _steps->cache().state().messagesByChatId.value(room->id), senderId, replyToId);
}

// ---- sending into the open room ----

QCoro::Task<std::optional<QString>> RoomSends::sendMessage(QString content, MessageType messageType,
                                                           SendOptions o)
{
    ChatNotifier& h = *_holder;
    // Only the signed-in author sends; a text of another author is kept for them.
    const std::optional<QString> author = o.origin ? std::optional<QString>(o.origin->user().id) : o.authorId;
    if (author && author != h.signedInUserId()) {
        if (!o.origin)
            co_return std::nullopt;
        KeepOptions keep{o.audience, o.fileUrl, o.localFilePath, o.mentions, o.privateTo, o.replyToId,
                         o.shareUnreadable};
        co_return co_await keepWritten(*o.origin, content, messageType, std::move(keep));
    }
    // An origin of another room: a plain text goes there, anything more nowhere.
    if (o.origin && std::optional<QString>(o.origin->roomId()) != h.openRoomId()) {
        const QString originRoom = o.origin->roomId();
        if (!originRoom.startsWith(QLatin1String("pending:")) && !isPendingRoomId(originRoom)) {
            const bool plainText = messageType == MessageType::text && !o.fileUrl && !roomSendsHasText(o.localFilePath)
                && !o.replyToId && !o.privateTo && !o.audience && (!o.shareUnreadable || o.shareUnreadable->isEmpty());
            if (!plainText)
                co_return std::nullopt;
            co_return co_await postTextToRoom(originRoom, content, *o.origin,
                                              o.mentions.value_or(QList<MessageMention>()));
        }
    }
    // The media's context for the assistant, the room open now and the signed-in user; without both nothing is sent.
    const std::optional<Json> aiContext = buildMediaAiContext(o.isVideoNote, o.mediaGroupId, o.audioDurationSeconds);
    const std::optional<ChatRoom> room = h.isDisposed() ? std::nullopt : h.state().selectedChat;
    const std::optional<User> user = _steps->container().read(authProvider).state().user;
    if (!room || !user || user->id.isEmpty())
        co_return std::nullopt;
    const QString roomId = room->id;
    // The replied-to message, and the send counted.
    const std::optional<ChatMessage> replyTarget = o.replyToId ? findMessageById(*o.replyToId) : std::nullopt;
    Analytics::instance().capture(QStringLiteral("chat_message_sent"),
                                  Json{{"message_type", messageTypeName(messageType).toStdString()},
                                       {"has_file", o.fileUrl.has_value() || o.localFilePath.has_value()},
                                       {"is_reply", o.replyToId.has_value()},
                                       {"chat_type", chatRoomTypeName(room->type).toStdString()}});

    ChatMessage row;
    row.roomId = roomId;
    row.content = content;
    row.messageType = messageType;
    row.senderId = user->id;
    row.senderName = user->displayName;
    row.senderAvatar = user->avatarUrl;
    row.fileName = o.fileName;
    row.fileSize = o.fileSize;
    row.replyToId = o.replyToId;
    row.mentions = o.mentions.value_or(QList<MessageMention>());
    row.aiContext = aiContext;
    row.isDelivered = false;
    row.isRead = false;
    row.status = MessageStatus::pending;

    // A media placeholder under the caller's pending id; sent when its upload ends.
    if (!o.fileUrl && roomSendsHasText(o.localFilePath) && roomSendsHasText(o.pendingId)) {
        row.id = *o.pendingId;
        row.fileUrl = o.localFilePath->startsWith(QLatin1String("file://")) ? *o.localFilePath
                                                                            : QStringLiteral("file://") + *o.localFilePath;
        row.createdAt = Clock::instance().now();
        if (o.shareUnreadable && !o.shareUnreadable->isEmpty())
            row = withOutboxShares(row, o.shareUnreadable);
        row = inReplyAudience(inChosenAudience(row, o.privateTo, o.audience), replyTarget);
        showRow(roomId, row);
        saveStarted(row, "chat.send placeholder saved");
        h.actions().sentMessages().record(row.id);
        if (messageType == MessageType::audio)
            openPendingAgentTurns(row.id, user->id, std::nullopt, o.replyToId);
        previewStarted(roomId, row);
        co_return row.id;
    }

    // A text, or a file already uploaded: a fresh local id and client key.
    row.createdAt = o.origin ? o.origin->createdAt() : Clock::instance().now();
    row.id = o.origin ? o.origin->localId() : nextLocalId();
    row.fileUrl = o.fileUrl;
    row.clientKey = roomSendsNewUuid();
    ChatAnalytics::instance().sendStarted(row.id, messageType, roomId);
    row = inReplyAudience(inChosenAudience(row, o.privateTo, o.audience), replyTarget);

    // The session is going: kept for the author, shown at their next sign-in.
    if (messageType == MessageType::text && !o.fileUrl && h.sessionEnding(user->id)) {
        const KeepResult kept = co_await keepForAuthor(withOutboxShares(row, o.shareUnreadable));
        if (kept == KeepResult::saved || kept == KeepResult::alreadySent)
            co_return row.id;
        co_return std::nullopt;
    }

    // On screen before anything touches the disk or the network.
    showRow(roomId, row);
    _steps->options().chatTrace->trace(QStringLiteral("optimistic_render"), Json::object(), row.id, roomId, 0);
    saveStarted(row, "chat.send row saved");
    h.actions().sentMessages().record(row.id);
    openPendingAgentTurns(row.id, user->id, o.mentions, o.replyToId);
    previewStarted(roomId, row);

    // The outbox sends it and reports the outcome.
    if (OptimisticOutbox* outbox = h.accountOutbox().outbox()) {
        const AliveGuard alive = _steps->aliveGuard();
        bool unkept = false;
        try {
            co_await outbox->enqueue(withOutboxShares(row, o.shareUnreadable));
        } catch (const OutboxEndedException&) {
            co_return std::nullopt;
        } catch (const OutboxUnsavedException&) {
            logCaughtFailure(logCategory("chat.send"), "queueing a send the disk could not keep");
            unkept = true;
        }
        if (unkept) {
            // Not kept anywhere a restart would find it: not sent either, and its text goes back
            // to the composer of its room (the queue's onUnsaved has told why).
            if (alive)
                co_await giveBackUnkept(roomId, row);
            co_return std::nullopt;
        }
        if (alive && h.accountOutbox().outbox() == outbox)
            spawn(outbox->drain(), "chat.send outbox drain");
        co_return row.id;
    }
    // No outbox yet: straight to the backend.
    co_return co_await sendDirect(row, roomId, *user);
}

QCoro::Task<void> RoomSends::giveBackUnkept(QString roomId, ChatMessage row)
{
    withdrawRow(roomId, row.id);
    auto& requests = _steps->container().read(externalComposeRequestProvider);
    ExternalComposeRequest back;
    back.roomId = roomId;
    back.content = row.content;
    back.givenBack = true;
    // Two handed back before the composer took the first: both texts, in the order typed.
    if (const std::optional<ExternalComposeRequest> waiting = requests.state();
        waiting && waiting->givenBack && waiting->roomId == roomId)
        back.content = waiting->content + QLatin1Char('\n') + row.content;
    requests.setState(back);
    try {
        co_await _steps->chatDb().messages().deleteMessage(row.id);
    } catch (...) {
        // The row may never have reached the file; a row left there shows as failed at the next
        // start, its text the user still has.
        logCaughtFailure(logCategory("chat.send"), "removing a send the disk could not keep");
    }
}

QCoro::Task<std::optional<QString>> RoomSends::sendDirect(ChatMessage row, QString roomId, User user)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const ChatSendMessageOptions options = sendOptionsOf(row);
    std::exception_ptr failure;
    std::optional<ChatMessage> sent;
    try {
        sent = co_await _steps->chatService().sendMessage(row.content, row.messageType, roomId, user.id, user.displayName,
                                                    options);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || !_steps->isStill(user.id))
        co_return std::nullopt;
    if (sent) {
        ChatMessage::Changes landed;
        landed.isDelivered = true;
        landed.isRead = false;
        landed.status = MessageStatus::sent;
        landed.clientKey = row.clientKey;
        const ChatMessage final = sent->copyWith(landed);
        saveStarted(final, "chat.send sent row saved");
        ChatAnalytics::instance().sendSuccess(row.id, final.id, final.roomId.value_or(roomId), final.serverSeqId);
        // The row's own room, whichever room is open now.
        const QList<ChatMessage> list = h.history().stores().dmStoreUpsert(roomId, QList<ChatMessage>{final}, _steps->cache().cacheFor(roomId));
        _steps->cache().setCacheFor(roomId, list);
        if (h.openRoomId() == roomId)
            _steps->messages().setActiveMessages(list, {.overrideMessageIds = messageIdsOf(list)});
        co_return row.id;
    }
    const QString text = exceptionText(failure);
    ChatAnalytics::instance().sendFailed(row.id, text, roomId);
    if (isNetworkFailure(failure)) {
        if (!co_await queueOffline(row, user))
            co_return std::nullopt;
        co_return row.id;
    }
    // Refused: the row stays with its text, failed, for a retry once the outbox exists.
    ChatMessage::Changes failed;
    failed.status = MessageStatus::failed;
    changeRow(roomId, row.id, [&failed](const ChatMessage& held) { return held.copyWith(failed); });
    statusStarted(row.id, QStringLiteral("failed"));
    setError(QStringLiteral("Failed to send message: ") + text);
    co_return std::nullopt;
}

QCoro::Task<bool> RoomSends::queueOffline(ChatMessage row, User user)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    ChatDatabaseHelper* db = &_steps->chatDb();
    const ChatSteps* steps = _steps;
    std::function<QCoro::Task<void>()> writer = [steps, alive, db, row, user]() -> QCoro::Task<void> {
        if (!alive || !steps->isStill(user.id))
            co_return;
        co_await db->queues().updateMessageStatus(row.id, QStringLiteral("pending"));
        ChatSendQueueStore::QueuedMessage queued;
        queued.id = row.id;
        queued.chatId = row.roomId.value_or(QString());
        queued.content = row.content;
        queued.messageType = messageTypeName(row.messageType);
        queued.fileUrl = row.fileUrl;
        queued.fileName = row.fileName;
        queued.fileSize = row.fileSize;
        queued.replyToId = row.replyToId;
        queued.senderId = user.id;
        queued.senderName = user.displayName;
        queued.senderAvatar = user.avatarUrl;
        co_await db->queues().queueMessageForRetry(std::move(queued));
    };
    std::exception_ptr unkept;
    try {
        co_await _steps->options().outbox->queueCopy(row.id, std::move(writer));
    } catch (...) {
        unkept = std::current_exception();
    }
    if (unkept) {
        // Nothing a restart would send from: the text goes back to the message box and the user
        // hears why, as for a send the outbox could not keep.
        qCWarning(logCategory("chat.send")) << "queueing a send for retry failed:" << durableWriteFailureText(unkept);
        if (!alive || !_steps->isStill(user.id))
            co_return false;
        if (row.messageType != MessageType::text || row.fileUrl) {
            // An attachment has no text to give back: its row stays, failed, with the reason.
            ChatMessage::Changes failed;
            failed.status = MessageStatus::failed;
            changeRow(row.roomId.value_or(QString()), row.id, [&failed](const ChatMessage& held) { return held.copyWith(failed); });
            setError(durableWriteFailureText(unkept));
            co_return false;
        }
        ValueNotifier<int>& told = _steps->container().read(unsavedSendsProvider);
        told.setState(told.state() + 1);
        co_await giveBackUnkept(row.roomId.value_or(QString()), row);
        co_return false;
    }
    if (alive)
        h.syncEngine().onMessageQueued();
    co_return true;
}

// ---- polls ----

QCoro::Task<void> RoomSends::createPollOptimistic(bool allowMultiple, QStringList options,
                                                  std::optional<QStringList> privateTo, QString question,
                                                  QString roomId)
{
    ChatNotifier& h = *_holder;
    const std::optional<User> user = h.isDisposed() ? std::nullopt : _steps->container().read(authProvider).state().user;
    if (!user || user->id.isEmpty())
        co_return;
    QStringList texts;
    for (const QString& option : options) {
        const QString trimmed = option.trimmed();
        if (!trimmed.isEmpty())
            texts.append(trimmed);
    }
    const QString trimmedQuestion = question.trimmed();
    if (trimmedQuestion.isEmpty() || texts.size() < 2)
        co_return;
    NewPoll poll;
    poll.roomId = roomId;
    poll.pollId = roomSendsNewUuid();
    poll.messageId = roomSendsNewUuid();
    poll.question = question;
    poll.optionTexts = texts;
    poll.allowMultiple = allowMultiple;
    Json optionsJson = Json::array();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        poll.optionIds.append(roomSendsNewUuid());
        optionsJson.push_back(Json{{"id", poll.optionIds.last().toStdString()},
                                   {"text", texts.at(i).toStdString()},
                                   {"position", static_cast<qint64>(i)}});
    }
    ChatMessage row;
    row.id = poll.messageId;
    row.roomId = roomId;
    row.content = question;
    row.messageType = MessageType::poll;
    row.senderId = user->id;
    row.senderName = user->displayName.isEmpty() ? QStringLiteral("Unknown User") : user->displayName;
    row.senderAvatar = user->avatarUrl;
    row.createdAt = Clock::instance().now();
    row.metadata = Json{{"poll_id", poll.pollId.toStdString()},
                        {"poll", Json{{"question", question.toStdString()},
                                      {"allow_multiple", allowMultiple},
                                      {"options", optionsJson}}}};
    row.isDelivered = false;
    row.status = MessageStatus::pending;
    row = inChosenAudience(row, privateTo);
    poll.privateTo = row.privateTo;

    _steps->messages().appendActive(row);
    _steps->cache().append(roomId, row);
    saveStarted(row, "chat.send poll saved");
    previewStarted(roomId, row);

    const AliveGuard alive = _steps->aliveGuard();
    std::exception_ptr failure;
    std::optional<Poll> created;
    PollService* polls = _steps->options().polls;
    try {
        if (!polls)
            throw std::runtime_error("No polls for the account");
        created = co_await polls->createPoll(poll);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || !_steps->isStill(user->id))
        co_return;
    if (created) {
        polls->notifyPollChanged(created->id);
        if (created->messageId && *created->messageId != row.id) {
            h.history().writes().removeMessagesFromRoom(roomId, QStringList{row.id});
            spawn([](ChatDatabaseHelper* db, QString id) -> QCoro::Task<void> {
                co_await db->messages().deleteMessage(id);
            }(&_steps->chatDb(), row.id), "chat.send poll row moved");
            ChatMessage::Changes moved;
            moved.id = *created->messageId;
            moved.status = MessageStatus::sent;
            const ChatMessage server = row.copyWith(moved);
            _steps->messages().appendActive(server);
            _steps->cache().append(roomId, server);
            saveStarted(server, "chat.send poll saved");
        } else {
            statusStarted(row.id, QStringLiteral("sent"));
        }
        co_return;
    }
    roomSendsNote(QStringLiteral("poll not created: ") + exceptionText(failure));
    h.history().writes().removeMessagesFromRoom(roomId, QStringList{row.id});
    spawn([](ChatDatabaseHelper* db, QString id) -> QCoro::Task<void> {
        co_await db->messages().deleteMessage(id);
    }(&_steps->chatDb(), row.id), "chat.send poll row dropped");
    setError(QStringLiteral("Could not create poll. Try again."));
}

} // namespace tolvik
