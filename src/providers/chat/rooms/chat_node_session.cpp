#include "providers/chat/rooms/chat_node_session.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/agents/pending_agent_turns_notifier.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/rooms/chat_audience.h"
#include "models/chat/rooms/pending_rooms.h"
#include "models/chat/media/unreadable_links.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/session/account_session_provider.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/threads/thread_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/api_errors.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <QTimer>
#include <QUuid>

#include <utility>

namespace tolvik {

namespace {

// The text a failure shows after "Couldn't send: ".
QString chatNodeErrorText(const std::exception_ptr& error)
{
    if (!error)
        return QString();
    if (const auto* api = failureAs<ApiError>(error))
        return api->message();
    if (const auto* status = failureAs<ApiStatusException>(error))
        return status->message();
    if (const auto* refusal = failureAs<RoomCommandException>(error))
        return refusal->message();
    return exceptionText(error, QStringLiteral("Unknown error"));
}

// A refusal below 500 other than 429 is final; everything else may pass on a retry.
bool chatNodeStartIsTransient(const std::exception_ptr& error)
{
    const auto* refused = failureAs<ApiStatusException>(error);
    // No status: a network failure or any other kind of error.
    return !refused || refused->status() == 429 || refused->status() >= 500;
}

std::optional<QString> chatNodeNonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

ChatNodeSessionHost chatNodeSessionHostOf(AccountSession* session)
{
    ChatNodeSessionHost host;
    if (!session) {
        host.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        return host;
    }
    host.chatService = &session->chat();
    host.onReconnect = [gateway = &session->gateway()](std::function<void()> hook) {
        return gateway->onReconnect(std::move(hook));
    };
    return host;
}

ChatNodeSessionHost chatNodeSessionHostOf(StateContainer& window)
{
    return chatNodeSessionHostOf(sessionOf(window));
}

std::shared_ptr<ChatNodeSession> ChatNodeSession::create(StateContainer& window, ChatRoom node,
                                                         ChatNodeSessionHost host)
{
    std::shared_ptr<ChatNodeSession> session(new ChatNodeSession(window, std::move(node), std::move(host)));
    session->begin();
    return session;
}

ChatNodeSession::ChatNodeSession(StateContainer& window, ChatRoom node, ChatNodeSessionHost host)
    : _window(&window), _host(std::move(host)), _room(std::move(node))
{
    chatRequiredHook(_host.onReconnect, "reconnects");
    _nodeId = _room.id;
}

ChatNodeSession::~ChatNodeSession()
{
    if (_offReconnect)
        std::exchange(_offReconnect, {})();
    _restoreDone.complete();
}

ChatNotifier* ChatNodeSession::chat() const
{
    if (!_window || !_window->contains(chatProvider))
        return nullptr;
    return &ChatNotifier::of(*_window);
}

ChatService& ChatNodeSession::chatService() const
{
    if (!_host.chatService)
        throw NotSignedInException();
    return *_host.chatService;
}

std::optional<QString> ChatNodeSession::signedInUserId() const
{
    ChatNotifier* holder = chat();
    return holder ? holder->signedInUserId() : std::nullopt;
}

ChatNodeSession::AccountCheck ChatNodeSession::accountCheck() const
{
    const std::optional<QString> userId = signedInUserId();
    std::weak_ptr<const ChatNodeSession> weak = weak_from_this();
    return [weak, userId] {
        const std::shared_ptr<const ChatNodeSession> self = weak.lock();
        return self && userId && self->signedInUserId() == userId;
    };
}

void ChatNodeSession::begin()
{
    _userId = signedInUserId();
    std::weak_ptr<ChatNodeSession> weak = weak_from_this();
    if (_window) {
        _userWatch = listen(_window->read(chatViewerIdProvider), this, [this](const std::optional<QString>& userId) {
            if (!userId || userId == _userId)
                return; // signing out alone changes nothing
            const std::optional<QString> previous = std::exchange(_userId, userId);
            if (previous)
                emptyForNextAccount();
        });
    }
    auto hook = [weak] {
        if (const std::shared_ptr<ChatNodeSession> self = weak.lock())
            self->onReconnect();
    };
    _offReconnect = _host.onReconnect(hook);
    watchTranscript();
    spawn(restorePendingReply(), "chat node restore");
    if (_window) {
        auto& firstReply = _window->read(threadFirstReplyProvider);
        takeFirstReply(firstReply.state());
        _firstReplyWatch = listen(firstReply, this, [this](const std::optional<ThreadFirstReply>& reply) {
            takeFirstReply(reply);
        });
    }
}

QCoro::Task<void> ChatNodeSession::restored()
{
    return _restoreDone.task();
}

void ChatNodeSession::setNode(const ChatRoom& node)
{
    if (node.id == _nodeId)
        return;
    _nodeId = node.id;
    _room = node;
    watchTranscript();
    Q_EMIT roomChanged(_room);
}

void ChatNodeSession::setOnScreen(bool onScreen)
{
    _onScreen = onScreen;
    if (!onScreen && _offReconnect)
        std::exchange(_offReconnect, {})();
}

ThreadNotifier* ChatNodeSession::transcriptOf(const QString& roomId)
{
    if (!_window || !chat())
        return nullptr;
    return &_window->read(threadMessagesProvider(roomId));
}

void ChatNodeSession::watchTranscript()
{
    // Listening holds the room's transcript while the session shows it.
    if (_transcriptHold)
        QObject::disconnect(std::exchange(_transcriptHold, {}));
    _transcript = transcriptOf(_room.id);
    if (_transcript)
        _transcriptHold = listen(*_transcript, this, [](const ThreadState&) {});
}

void ChatNodeSession::upsert(const QString& roomId, const ChatMessage& message)
{
    if (ThreadNotifier* transcript = roomId == _room.id ? _transcript.data() : transcriptOf(roomId))
        transcript->upsertLocal(message);
}

void ChatNodeSession::markFailed(const QString& roomId, const QString& messageId, const std::exception_ptr& error)
{
    if (ThreadNotifier* transcript = roomId == _room.id ? _transcript.data() : transcriptOf(roomId))
        transcript->markFailed(messageId, error);
}

void ChatNodeSession::reportSendFailure(const std::exception_ptr& error)
{
    if (_onScreen)
        Q_EMIT notice(QStringLiteral("Couldn't send: ") + chatNodeErrorText(error), kSendFailureMs);
}

void ChatNodeSession::failThreadSend(const QString& roomId, const QString& messageId,
                                     const std::exception_ptr& error)
{
    handleThreadSendFailure(
        error, _onScreen, [&](const std::exception_ptr& e) { markFailed(roomId, messageId, e); },
        [&](const std::exception_ptr& e) { reportSendFailure(e); });
}

void ChatNodeSession::showDraftFailure(const std::exception_ptr& error)
{
    QString text = QStringLiteral("Couldn't start this chat. Please retry.");
    // Only a 403 refusal carries its own sentence.
    if (const RoomCommandException* refusal = failureAs<RoomCommandException>(error); refusal && refusal->statusCode() == 403)
        text = refusal->message();
    Q_EMIT notice(text, kDraftFailureMs);
}

// ---- first replies, restore, reconnect, account switch ----

void ChatNodeSession::takeFirstReply(const std::optional<ThreadFirstReply>& reply)
{
    if (!reply || reply->roomId != _room.id)
        return;
    AccountCheck check = accountCheck();
    std::weak_ptr<ChatNodeSession> weak = weak_from_this();
    const ThreadFirstReply record = *reply;
    QTimer::singleShot(0, this, [weak, record, check] {
        const std::shared_ptr<ChatNodeSession> self = weak.lock();
        if (!self || !self->_onScreen)
            return;
        if (self->_window) {
            auto& holder = self->_window->read(threadFirstReplyProvider);
            if (holder.state() == record)
                holder.setState(std::nullopt);
        }
        spawn(self->runFirstReply(record, check), "chat node first reply");
    });
}

QCoro::Task<void> ChatNodeSession::runFirstReply(ThreadFirstReply reply, AccountCheck check)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    co_await restored();
    if (!_onScreen || !check())
        co_return;
    const std::optional<ChatMessage> noted = _failed ? _held : std::nullopt;
    NodeSend values;
    values.mentions = reply.mentions;
    values.audience = reply.audience;
    co_await send(reply.content, MessageType::text, std::move(values));
    if (_onScreen && check() && noted && _failed && _retryable)
        retry(*noted);
}

QCoro::Task<void> ChatNodeSession::restorePendingReply()
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    ChatNotifier* holder = chat();
    if (!holder || !_room.isPending || !_room.sourceMessageId) {
        _restoreDone.complete();
        co_return;
    }
    AccountCheck check = accountCheck();
    std::optional<PendingThreadReply> kept;
    try {
        kept = co_await holder->actions().threadStarter().pendingReplyFor(*_room.sourceMessageId);
    } catch (const std::exception&) {
        kept.reset(); // an unreadable store holds nothing to show
    }
    if (kept && _onScreen && _room.isPending && !_held && check()) {
        const ChatMessage first = kept->toMessage(_room.id, MessageStatus::failed);
        _held = first;
        _failed = true;
        _retryable = true;
        upsert(_room.id, first);
        for (const PendingThreadReply& behind : kept->held) {
            ChatMessage queued = behind.toMessage(_room.id, MessageStatus::pending);
            _queued.append(queued);
            upsert(_room.id, queued);
        }
    }
    _restoreDone.complete();
}

void ChatNodeSession::onReconnect()
{
    if (_onScreen && _room.isPending && _held && _failed && _retryable && !_starting)
        retry(*_held);
}

void ChatNodeSession::emptyForNextAccount()
{
    _held.reset();
    _failed = false;
    _retryable = false;
    _starting = false;
    _queued.clear();
    if (_transcriptHold)
        QObject::disconnect(std::exchange(_transcriptHold, {}));
    if (_window && chat())
        _window->invalidate(threadMessagesProvider(_room.id));
    watchTranscript();
}

// ---- the pending start ----

std::function<void(const ChatMessage& reply)> ChatNodeSession::retryFirstReply()
{
    if (!_room.isPending)
        return {};
    std::weak_ptr<ChatNodeSession> weak = weak_from_this();
    return [weak](const ChatMessage& reply) {
        if (const std::shared_ptr<ChatNodeSession> self = weak.lock())
            self->retry(reply);
    };
}

void ChatNodeSession::retry(const ChatMessage& message)
{
    if (!_room.isPending || _starting)
        return;
    ChatMessage::Changes again;
    again.status = MessageStatus::pending;
    upsert(_room.id, message.copyWith(again));
    spawn(start(message), "chat node retry");
}

std::optional<PendingThreadReply> ChatNodeSession::recordOf(const ChatMessage& message) const
{
    if (!_room.sourceMessageId || !_room.parentRoomId || message.messageType != MessageType::text)
        return std::nullopt;
    PendingThreadReply record;
    record.sourceMessageId = *_room.sourceMessageId;
    record.parentRoomId = *_room.parentRoomId;
    record.isPrivate = !_room.inheritsMembership;
    record.messageId = message.id;
    record.content = message.content;
    record.senderId = message.senderId;
    record.senderName = message.senderName;
    record.senderAvatar = message.senderAvatar;
    record.createdAt = message.createdAt;
    record.mentions = message.mentions;
    if (message.audience == QLatin1String("external"))
        record.audience = QStringLiteral("external");
    return record;
}

void ChatNodeSession::keepPendingReply()
{
    ChatNotifier* holder = chat();
    const std::optional<PendingThreadReply> first = _held ? recordOf(*_held) : std::nullopt;
    if (!holder || !first)
        return;
    QList<PendingThreadReply> behind;
    for (const ChatMessage& message : std::as_const(_queued)) {
        if (const std::optional<PendingThreadReply> record = recordOf(message))
            behind.append(*record);
    }
    spawn(holder->actions().threadStarter().keepPendingReply(first->withHeld(std::move(behind))), "chat node keep reply");
}

QCoro::Task<void> ChatNodeSession::start(ChatMessage message)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    if (isDraftRoomId(_room.id)) {
        co_await startDraftRoom(std::move(message));
        co_return;
    }
    _starting = true;
    _held = message;
    _failed = false;
    keepPendingReply();
    AccountCheck check = accountCheck();
    ChatNotifier* holder = chat();
    if (!holder) {
        _starting = false;
        co_return;
    }
    const QString placeholderId = _room.id;
    std::optional<ChatRoom> created;
    std::exception_ptr failure;
    try {
        ThreadStarter::Started started = co_await holder->actions().threadStarter().startWithReply(_room, message);
        created = started.thread;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!check())
        co_return; // another account: nothing here is touched
    if (created) {
        // A creation outlives its view: the room is adopted and the queue sent all the same.
        adoptCreated(*created);
    } else {
        _failed = true;
        _retryable = chatNodeStartIsTransient(failure);
        if (_onScreen) {
            markFailed(placeholderId, message.id, failure);
            if (!_retryable)
                reportSendFailure(failure);
        }
    }
    _starting = false;
}

void ChatNodeSession::adoptCreated(const ChatRoom& made)
{
    const QList<ChatMessage> queue = std::exchange(_queued, {});
    _held.reset();
    _failed = false;
    // Turns expected in the thread follow it to its real id (an inheriting
    // thread keeps them under the room it grew from).
    if (_window && agentTurnsRoomId(_room) == _room.id && _room.id != made.id) {
        QSet<QString> sources;
        for (const ChatRoom& room : _window->read(roomsNotifierProvider).state().chatRooms) {
            if (room.sourceMessageId)
                sources.insert(*room.sourceMessageId);
        }
        _window->read(pendingAgentTurnsProvider)
            .rekeyRoom(_room.id, made.id, _window->read(messageCacheNotifierProvider).state().messagesByChatId, sources);
    }
    _room = made;
    _nodeId = made.id;
    watchTranscript();
    if (!queue.isEmpty())
        spawn(sendHeld(made, queue), "chat node queued replies");
    if (_onScreen) {
        Q_EMIT roomChanged(_room);
        Q_EMIT created(_room);
    }
}

QCoro::Task<void> ChatNodeSession::sendHeld(ChatRoom created, QList<ChatMessage> messages)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    AccountCheck check = accountCheck();
    ChatNotifier* holder = chat();
    if (!holder)
        co_return;
    QPointer<ChatNotifier> guard(holder);
    for (const ChatMessage& message : messages) {
        if (!check() || !guard)
            co_return;
        ChatMessage::Changes moved;
        moved.roomId = created.id;
        const ChatMessage row = message.copyWith(moved);
        upsert(created.id, row);
        const ChatSendMessageOptions options = sendOptionsOf(row);
        std::optional<ChatMessage> sent;
        std::exception_ptr failure;
        try {
            sent = co_await chatService().sendMessage(row.content, row.messageType, created.id, row.senderId,
                                                             row.senderName, options);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!check())
            co_return;
        if (sent) {
            ChatMessage::Changes landed;
            landed.status = MessageStatus::sent;
            upsert(created.id, sent->copyWith(landed));
        } else {
            markFailed(created.id, row.id, failure);
        }
    }
}

// ---- drafts ----

QCoro::Task<ChatNodeSession::DraftOpening> ChatNodeSession::openDraftRoom(QString draftId,
                                                                          std::optional<QString> subject)
{
    DraftOpening outcome;
    ChatNotifier* holder = chat();
    if (!holder)
        co_return outcome;
    try {
        outcome.room = co_await holder->actions().newChatDraft().openRoom(std::move(draftId), std::move(subject));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

QCoro::Task<void> ChatNodeSession::startDraftRoom(ChatMessage message)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    ChatNotifier* holder = chat();
    if (!holder)
        co_return;
    _starting = true;
    _held = message;
    const QString draftId = _room.id;
    AccountCheck check = accountCheck();
    QPointer<ChatNotifier> guard(holder);
    const DraftOpening opening = co_await openDraftRoom(draftId, std::nullopt);
    const std::optional<ChatRoom> opened = opening.room;
    const std::exception_ptr failure = opening.failure;
    if (!check() || !guard)
        co_return;
    if (!opened) {
        _starting = false;
        _held.reset();
        QList<ChatMessage> typed{message};
        typed.append(std::exchange(_queued, {}));
        if (!_onScreen)
            co_return;
        QStringList texts;
        for (const ChatMessage& row : typed) {
            if (_transcript)
                _transcript->removeLocal(row.id);
            texts.append(row.content);
        }
        if (_window) {
            ExternalComposeRequest back;
            back.content = texts.join(QStringLiteral("\n\n"));
            back.roomId = draftId;
            _window->read(externalComposeRequestProvider).setState(back);
        }
        showDraftFailure(failure);
        co_return;
    }
    ChatMessage result = message;
    try {
        const ChatSendMessageOptions options = sendOptionsOf(message);
        ChatMessage sent = co_await chatService().sendMessage(message.content, message.messageType, opened->id,
                                                                     message.senderId, message.senderName, options);
        ChatMessage::Changes landed;
        landed.status = MessageStatus::sent;
        result = sent.copyWith(landed);
    } catch (...) {
        ChatMessage::Changes failed;
        failed.roomId = opened->id;
        failed.status = MessageStatus::failed;
        result = message.copyWith(failed);
        reportSendFailure(std::current_exception());
    }
    if (!check() || !guard)
        co_return;
    _starting = false;
    _window->read(messageCacheNotifierProvider).append(opened->id, result);
    if (_onScreen)
        adoptCreated(*opened);
    guard->actions().newChatDraft().discard(draftId);
}

QCoro::Task<bool> ChatNodeSession::sendThroughNode(std::function<QCoro::Task<void>(QString roomId)> send,
                                                   std::optional<QString> subject)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    if (!send)
        co_return false;
    if (!isDraftRoomId(_room.id)) {
        // A pending thread has no id the server knows yet.
        if (_room.isPending)
            co_return false;
        co_await send(_room.id);
        co_return true;
    }
    ChatNotifier* holder = chat();
    if (_starting || !holder)
        co_return false;
    _starting = true;
    const QString draftId = _room.id;
    AccountCheck check = accountCheck();
    QPointer<ChatNotifier> guard(holder);
    const DraftOpening opening = co_await openDraftRoom(draftId, std::move(subject));
    const std::optional<ChatRoom> opened = opening.room;
    const std::exception_ptr failure = opening.failure;
    if (!opened) {
        _starting = false;
        if (_onScreen && check())
            showDraftFailure(failure);
        co_return false;
    }
    std::exception_ptr sendFailure;
    try {
        co_await send(opened->id);
    } catch (...) {
        sendFailure = std::current_exception();
    }
    _starting = false;
    if (check() && guard) {
        if (_onScreen)
            adoptCreated(*opened);
        guard->actions().newChatDraft().discard(draftId);
    }
    if (sendFailure)
        std::rethrow_exception(sendFailure);
    co_return true;
}

// ---- sends ----

QCoro::Task<void> ChatNodeSession::send(QString text, MessageType type, NodeSend values)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    ChatNotifier* holder = chat();
    if (!holder || !_window)
        co_return;
    const std::optional<User> user = _window->read(authProvider).state().user;
    const std::optional<QString> author = values.origin ? std::optional<QString>(values.origin->user().id)
                                                        : values.authorId;
    if (!user || user->id.isEmpty() || (author && *author != user->id)) {
        // Written for an account that is gone: held for its author, never shown.
        if (values.origin && values.origin->roomId() == _room.id) {
            RoomKeepOptions keep{values.audience, values.fileUrl, values.localFilePath, values.mentions,
                                 values.privateTo, values.replyToId, values.shareUnreadable};
            co_await holder->actions().sends().keepWritten(*values.origin, std::move(text), type, std::move(keep));
        }
        co_return;
    }
    const bool carriesFile = values.fileUrl || chatNodeNonEmpty(values.localFilePath);
    if (_room.isPending && carriesFile)
        co_return; // the composer of a pending node offers no files: nothing could receive them
    AccountCheck check = accountCheck();

    ChatMessage row;
    row.roomId = _room.id;
    row.content = text;
    row.messageType = type;
    row.senderId = user->id;
    row.senderName = user->displayName.isEmpty() ? user->email : user->displayName;
    row.senderAvatar = user->avatarUrl;
    row.fileName = values.fileName;
    row.fileSize = values.fileSize;
    row.createdAt = Clock::instance().now();
    row.replyToId = values.replyToId;
    row.mentions = values.mentions.value_or(QList<MessageMention>());
    row.aiContext = RoomSends::buildMediaAiContext(values.isVideoNote, values.mediaGroupId,
                                                   values.audioDurationSeconds);
    row.isDelivered = true;
    row.isRead = false;
    row.isForwarded = false;
    row.isPinned = false;
    row.isOptimistic = false; // settled by its own id, under which the server stores it
    row.audience = QStringLiteral("internal");
    row.status = MessageStatus::pending;
    row.retryCount = 0;

    const bool uploading = !values.fileUrl && chatNodeNonEmpty(values.localFilePath) && chatNodeNonEmpty(values.pendingId);
    if (uploading) {
        const QString path = *values.localFilePath;
        row.id = *values.pendingId;
        row.fileUrl = path.startsWith(QLatin1String("file://")) ? path : QStringLiteral("file://") + path;
        if (values.shareUnreadable && !values.shareUnreadable->isEmpty())
            row = withOutboxShares(row, values.shareUnreadable);
    } else {
        row.id = values.origin ? values.origin->localId() : QUuid::createUuid().toString(QUuid::WithoutBraces);
        row.fileUrl = values.fileUrl;
    }
    row = inChosenAudience(row, values.privateTo, values.audience);
    if (values.replyToId && _transcript) {
        for (const ChatMessage& message : _transcript->state().messages) {
            if (message.id == *values.replyToId && message.isPrivateAudience())
                row = inReplyAudience(row, message);
        }
    }
    upsert(_room.id, row);
    if (uploading)
        co_return; // sent when the room screen reports the finished upload
    holder->actions().sends().openPendingAgentTurns(row.id, user->id, values.mentions, std::nullopt,
                                          [&] {
                                              ChatRoom target = _room;
                                              target.id = agentTurnsRoomId(_room);
                                              return target;
                                          }());

    if (_room.isPending) {
        if (_starting || _failed) {
            _queued.append(row);
            keepPendingReply();
            co_return;
        }
        co_await start(row);
        co_return;
    }
    // Read before the call: its arguments may be taken in either order.
    ChatMessage shared = withOutboxShares(row, values.shareUnreadable);
    co_await sendDirect(std::move(shared), std::move(values), check);
}

QCoro::Task<void> ChatNodeSession::sendDirect(ChatMessage row, NodeSend values, AccountCheck check)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    ChatNotifier* holder = chat();
    if (!holder)
        co_return;
    QPointer<ChatNotifier> guard(holder);
    const QString roomId = _room.id;
    const QString userId = row.senderId;
    std::function<bool()> keepInstead = [guard, check, userId] { return !check() || !guard || guard->sessionEnding(userId); };
    ChatSendMessageOptions options = sendOptionsOf(row);
    options.shareUnreadable = values.shareUnreadable.value_or(QList<UnreadableShareRequest>());
    const ChatMessage shown = row;
    ChatService* service = &chatService();
    std::function<QCoro::Task<ChatMessage>()> sendNow = [service, shown, roomId, options]() -> QCoro::Task<ChatMessage> {
        co_return co_await service->sendMessage(shown.content, shown.messageType, roomId,
                                                            shown.senderId, shown.senderName, options);
    };
    DirectSend<ChatMessage> outcome;
    std::exception_ptr failure;
    try {
        // The holder's outbox keeps its turns in the account's registry: a direct send takes them there too.
        outcome = co_await holder->outboxRegistry().sendDirect<ChatMessage>(row, keepInstead, sendNow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (check())
            failThreadSend(roomId, row.id, failure);
        co_return;
    }
    if (!_onScreen || !check())
        co_return;
    if (outcome.result) {
        ChatMessage::Changes landed;
        landed.status = MessageStatus::sent;
        upsert(roomId, outcome.result->copyWith(landed));
    } else if (outcome.keepResult != KeepResult::saved && outcome.keepResult != KeepResult::alreadySent) {
        markFailed(roomId, row.id, std::make_exception_ptr(SendStateError(QStringLiteral("The reply could not be kept for you."))));
    }
}

QCoro::Task<void> ChatNodeSession::replacePending(QString pendingId, QString fileUrl, QString fileName,
                                                  qint64 fileSize)
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    ChatNotifier* holder = chat();
    if (!holder || !signedInUserId() || !_transcript)
        co_return;
    AccountCheck check = accountCheck();
    std::optional<ChatMessage> found;
    for (const ChatMessage& message : _transcript->state().messages) {
        if (message.id == pendingId) {
            found = message;
            break;
        }
    }
    if (!found)
        co_return;
    const QList<UnreadableShareRequest> unreadable = outboxShareUnreadable(*found);
    ChatMessage::Changes uploaded;
    uploaded.fileUrl = fileUrl;
    uploaded.fileName = fileName;
    uploaded.fileSize = fileSize;
    const ChatMessage row = withoutOutboxShares(*found).copyWith(uploaded);
    const QString roomId = _room.id;
    upsert(roomId, row);
    QPointer<ChatNotifier> guard(holder);
    ChatSendMessageOptions options = sendOptionsOf(row); // the row carries the uploaded file and the pending id
    options.shareUnreadable = unreadable;
    try {
        ChatMessage sent = co_await chatService().sendMessage(row.content, row.messageType, roomId,
                                                                      row.senderId, row.senderName, options);
        if (_onScreen && check()) {
            ChatMessage::Changes landed;
            landed.status = MessageStatus::sent;
            upsert(roomId, sent.copyWith(landed));
        }
    } catch (...) {
        if (check())
            failThreadSend(roomId, pendingId, std::current_exception());
    }
}

QCoro::Task<void> ChatNodeSession::refresh()
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    if (QPointer<ThreadNotifier> transcript = _transcript)
        co_await transcript->refreshMessages();
}

QCoro::Task<std::optional<bool>> ChatNodeSession::loadOlder()
{
    const std::shared_ptr<ChatNodeSession> self = shared_from_this();
    QPointer<ThreadNotifier> transcript = _transcript;
    if (!transcript)
        co_return std::nullopt;
    co_return co_await transcript->loadOlder();
}

} // namespace tolvik
