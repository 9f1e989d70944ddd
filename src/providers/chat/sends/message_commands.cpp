#include "providers/chat/sends/message_commands.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "models/chat/messages/message_placements.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/sends/room_message_writes.h"
#include "providers/chat/history/room_pushed_changes.h"
#include "providers/chat/sends/room_sends.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "services/chat/message_merger.h"
#include "services/chat/ordered_message_store.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "models/chat/messages/reactions.h"
#include "services/media/media_manager.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QMap>

#include <functional>

namespace tolvik {

namespace {

std::optional<ChatMessage> messageCommandsFirst(const QList<ChatMessage>& list, const QString& id)
{
    for (const ChatMessage& message : list) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

QMap<QString, QList<ChatMessage>> messageCommandsCachedByRoom(const MessageCacheState& state)
{
    QMap<QString, QList<ChatMessage>> byRoom;
    for (auto it = state.messagesByChatId.cbegin(); it != state.messagesByChatId.cend(); ++it)
        byRoom.insert(it.key(), it.value());
    return byRoom;
}

QSet<QString> messageCommandsIds(const QList<ChatMessage>& list)
{
    QSet<QString> ids;
    for (const ChatMessage& message : list)
        ids.insert(message.id);
    return ids;
}

// A rewritten copy stays where the room's copy was placed.
ChatMessage messageCommandsRewrite(const ChatMessage& copy,
                                   const std::function<ChatMessage(const ChatMessage&)>& rewrite)
{
    const ChatMessage next = rewrite(copy);
    if (next.placementSeqId == copy.placementSeqId && next.placedAt == copy.placedAt)
        return next;
    return withPlacementOf(next, copy);
}

void messageCommandsReportHidden(const QList<ChatMessage>& messages, bool success)
{
    for (const ChatMessage& message : messages)
        ChatAnalytics::instance().messageDeleted(message.id, message.roomId.value_or(QString()), QStringLiteral("me"),
                                                 success);
}

std::function<QCoro::Task<void>()> messageCommandsHideAction(ChatService* service, QStringList ids)
{
    return [service, ids]() -> QCoro::Task<void> { co_await service->deleteMessagesForMe(ids); };
}

std::function<QCoro::Task<void>()> messageCommandsDismissAction(ChatService* service, QString id)
{
    return [service, id]() -> QCoro::Task<void> { co_await service->dismissMessage(id); };
}

QList<QPair<QString, QString>> messageCommandsRows(const QMap<QString, QString>& messageToRoom)
{
    QList<QPair<QString, QString>> rows;
    for (auto it = messageToRoom.cbegin(); it != messageToRoom.cend(); ++it)
        rows.append({it.key(), it.value()});
    return rows;
}

ChatMessage messageCommandsReplacedBy(const ChatMessage&, const ChatMessage& replacement)
{
    return replacement;
}

} // namespace

MessageCommands::MessageCommands(ChatNotifier& holder, ChatSteps& steps)
    : _holder(&holder)
    , _steps(&steps) {}

std::optional<ChatMessage> MessageCommands::messageAnywhere(const QString& messageId)
{
    ChatNotifier& h = *_holder;
    const QMap<QString, QList<ChatMessage>> byRoom = messageCommandsCachedByRoom(_steps->cache().state());
    for (auto it = byRoom.cbegin(); it != byRoom.cend(); ++it) {
        if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(it.key())) {
            if (std::optional<ChatMessage> held = store->getById(messageId))
                return held;
        }
        if (std::optional<ChatMessage> held = messageCommandsFirst(it.value(), messageId))
            return held;
    }
    return messageCommandsFirst(_steps->messages().state().messages, messageId);
}

QList<ChatMessage> MessageCommands::patchMessageEverywhere(
    const QString& messageId, const std::function<ChatMessage(const ChatMessage&)>& rewrite)
{
    ChatNotifier& h = *_holder;
    QList<ChatMessage> rewritten;
    const std::optional<QString> open = _steps->selectedChatId();
    const QMap<QString, QList<ChatMessage>> byRoom = messageCommandsCachedByRoom(_steps->cache().state());
    const QStringList holding = roomsHoldingMessage(byRoom, messageId);
    const auto publish = [&](const QString& roomId, const ChatMessage& next, const QList<ChatMessage>& seed) {
        const QList<ChatMessage> list = h.history().stores().dmStoreUpsert(roomId, {next}, seed);
        _steps->cache().setCacheFor(roomId, list);
        if (open == roomId) {
            MessagesNotifier::SetOptions options;
            options.force = true;
            options.overrideMessageIds = messageCommandsIds(list);
            _steps->messages().setActiveMessages(list, options);
        }
        rewritten.append(next);
    };
    for (const QString& roomId : holding) {
        const QList<ChatMessage> cached = byRoom.value(roomId);
        std::optional<ChatMessage> copy;
        if (const std::shared_ptr<OrderedMessageStore> store = h.history().stores().storeFor(roomId))
            copy = store->getById(messageId);
        if (!copy)
            copy = messageCommandsFirst(cached, messageId);
        if (!copy)
            continue;
        publish(roomId, messageCommandsRewrite(*copy, rewrite), cached);
    }
    if (!open || holding.contains(*open))
        return rewritten;
    // Only the open list holds it: its room's cached list starts from the open list.
    const QList<ChatMessage> shown = _steps->messages().state().messages;
    const std::optional<ChatMessage> copy = messageCommandsFirst(shown, messageId);
    if (!copy)
        return rewritten;
    publish(*open, messageCommandsRewrite(*copy, rewrite), shown);
    return rewritten;
}

void MessageCommands::rewindPreviews(const QStringList& roomIds, const QString& messageId)
{
    for (const QString& roomId : roomIds)
        _holder->events().pushedChanges().rewindPreviewOffDeleted(roomId, messageId);
}

QCoro::Task<void> MessageCommands::deleteMessage(QString messageId)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const std::optional<QString> userId = h.signedInUserId();
    if (!userId)
        throw AccountChangedException();
    // The message's own room, so a delete works with no room open.
    const std::optional<ChatMessage> held = messageAnywhere(messageId);
    OptimisticOutbox* outbox = h.accountOutbox().outbox();
    bool cancelled = false;
    if (outbox) {
        cancelled = co_await outbox->cancel(messageId);
        if (!alive)
            co_return;
        if (h.accountOutbox().outbox() != outbox) {
            if (cancelled)
                co_return;
            throw OutboxEndedException();
        }
    }
    const ChatAnalytics::RoomId analyticsRoom = _steps->selectedChatId().value_or(QString());
    if (cancelled) {
        std::optional<QString> roomId = held ? held->roomId : std::nullopt;
        if (!roomId)
            roomId = _steps->selectedChatId();
        if (roomId) {
            QStringList ids;
            ids.append(messageId);
            QStringList rooms;
            rooms.append(*roomId);
            h.history().writes().removeMessagesFromRoom(*roomId, ids);
            rewindPreviews(rooms, messageId);
        }
        co_await _steps->chatDb().messages().deleteMessage(messageId);
        co_return;
    }
    std::optional<ChatMessage> serverRow;
    try {
        serverRow = co_await _steps->chatService().deleteMessage(messageId, h.actions().sends().actingAs(*userId));
    } catch (...) {
        ChatAnalytics::instance().messageDeleted(messageId, analyticsRoom, QStringLiteral("everyone"), false);
        throw;
    }
    if (!alive || !_steps->isStill(userId))
        co_return;
    ChatAnalytics::instance().messageDeleted(messageId, analyticsRoom, QStringLiteral("everyone"), true);
    entombEverywhere(messageId, serverRow ? serverRow->updatedAt : std::nullopt);
}

void MessageCommands::entombEverywhere(const QString& messageId, const std::optional<Instant>& updatedAt)
{
    ChatMessage tombstone;
    if (const std::optional<ChatMessage> now = messageAnywhere(messageId)) {
        tombstone = entomb(*now, updatedAt);
    } else {
        tombstone.id = messageId;
        tombstone.createdAt = Clock::instance().now();
        tombstone = entomb(tombstone, updatedAt);
    }
    QStringList previewRooms = roomsHoldingMessage(messageCommandsCachedByRoom(_steps->cache().state()), messageId);
    patchMessageEverywhere(messageId, [updatedAt](const ChatMessage& copy) { return entomb(copy, updatedAt); });
    if (tombstone.roomId && !previewRooms.contains(*tombstone.roomId))
        previewRooms.append(*tombstone.roomId);
    rewindPreviews(previewRooms, messageId);
    spawn(_steps->chatDb().messages().saveMessages({tombstone}), "message delete tombstone save");
    spawn(_steps->options().media->evictForMessage(messageId), "message delete media eviction");
}

QCoro::Task<void> MessageCommands::hideForMe(QList<ChatMessage> messages,
                                             std::function<QCoro::Task<void>()> action)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    QMap<QString, QList<ChatMessage>> byRoom;
    for (const ChatMessage& message : messages) {
        if (message.roomId)
            byRoom[*message.roomId].append(message);
    }
    for (auto it = byRoom.cbegin(); it != byRoom.cend(); ++it) {
        QStringList ids;
        for (const ChatMessage& message : it.value())
            ids.append(message.id);
        h.history().writes().dropHiddenForMe(it.key(), ids);
    }
    std::exception_ptr failure;
    QSet<QString> alreadyHidden;
    try {
        co_await action();
    } catch (const BatchCommandRefused& refused) {
        // The slices before the refused one are hidden on the server: they stay hidden here.
        for (auto it = refused.doneRooms().cbegin(); it != refused.doneRooms().cend(); ++it)
            alreadyHidden.insert(it.key());
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (alive) {
        QList<ChatMessage> back;
        for (auto it = byRoom.cbegin(); it != byRoom.cend(); ++it) {
            QList<ChatMessage> group;
            for (const ChatMessage& message : it.value()) {
                if (!alreadyHidden.contains(message.id))
                    group.append(message);
            }
            if (!group.isEmpty())
                h.history().writes().addMessagesToRoom(it.key(), group);
        }
        for (const ChatMessage& message : messages) {
            if (!alreadyHidden.contains(message.id))
                back.append(message);
        }
        if (!back.isEmpty())
            spawn(_steps->chatDb().messages().saveMessages(back), "hidden messages saved back");
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> MessageCommands::deleteMessagesForMe(QList<ChatMessage> messages)
{
    if (messages.isEmpty())
        co_return;
    // The account's media records outlive the holder, which may be gone when the hide is answered.
    MediaManager* media = _steps->options().media;
    QStringList ids;
    for (const ChatMessage& message : messages)
        ids.append(message.id);
    try {
        co_await hideForMe(messages, messageCommandsHideAction(&_steps->chatService(), ids));
    } catch (...) {
        messageCommandsReportHidden(messages, false);
        throw;
    }
    messageCommandsReportHidden(messages, true);
    for (const QString& id : ids)
        spawn(media->evictForMessage(id), "message hidden media eviction");
}

QCoro::Task<void> MessageCommands::deleteMessageForMe(QString messageId)
{
    if (const std::optional<ChatMessage> held = messageAnywhere(messageId)) {
        QList<ChatMessage> one;
        one.append(*held);
        co_await deleteMessagesForMe(one);
        co_return;
    }
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    QStringList ids;
    ids.append(messageId);
    const QMap<QString, QString> hidden = co_await _steps->chatService().deleteMessagesForMe(ids);
    if (alive)
        h.boot().dropHiddenRows(messageCommandsRows(hidden));
}

QCoro::Task<void> MessageCommands::dismissMessage(ChatMessage message)
{
    QList<ChatMessage> messages;
    messages.append(message);
    co_await hideForMe(messages, messageCommandsDismissAction(&_steps->chatService(), message.id));
}

QCoro::Task<void> MessageCommands::restoreMessage(QString messageId, QString userId)
{
    ChatNotifier& h = *_holder;
    if (h.signedInUserId() != userId)
        throw AccountChangedException();
    const AliveGuard alive = _steps->aliveGuard();
    const ChatMessage restored = co_await _steps->chatService().restoreMessage(messageId, h.actions().sends().actingAs(userId));
    if (!alive || !_steps->isStill(userId))
        co_return;
    replaceEverywhere(restored, "restored message save");
}

QCoro::Task<void> MessageCommands::editMessage(QString messageId, QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (const std::optional<ChatMessage> held = messageAnywhere(messageId); held && held->content.trimmed() == trimmed)
        co_return;
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const ChatAnalytics::RoomId roomId = h.state().selectedChat ? h.state().selectedChat->id : QString();
    ChatMessage updated;
    try {
        updated = co_await _steps->chatService().updateMessage(messageId, trimmed);
    } catch (...) {
        ChatAnalytics::instance().messageEdited(messageId, roomId, false);
        throw;
    }
    ChatAnalytics::instance().messageEdited(messageId, roomId, true);
    if (!alive)
        co_return;
    replaceEverywhere(updated, "edited message save");
}

QCoro::Task<bool> MessageCommands::pinMessage(QString messageId)
{
    return setPinned(std::move(messageId), true);
}

QCoro::Task<bool> MessageCommands::unpinMessage(QString messageId)
{
    return setPinned(std::move(messageId), false);
}

QCoro::Task<bool> MessageCommands::setPinned(QString messageId, bool pinned)
{
    ChatNotifier& h = *_holder;
    const AliveGuard alive = _steps->aliveGuard();
    const std::optional<QString> userId = h.signedInUserId();
    try {
        if (pinned)
            co_await _steps->chatService().pinMessage(messageId);
        else
            co_await _steps->chatService().unpinMessage(messageId);
        if (!alive)
            co_return false;
        applyPinned(messageId, pinned, userId);
    } catch (...) {
        logCaughtFailure(logCategory("chat.send"), pinned ? "pinning a message" : "unpinning a message");
        co_return false;
    }
    co_return true;
}

void MessageCommands::replaceEverywhere(const ChatMessage& replacement, const char* what)
{
    using std::placeholders::_1;
    patchMessageEverywhere(replacement.id, std::bind(messageCommandsReplacedBy, _1, replacement));
    spawn(_steps->chatDb().messages().saveMessages({replacement}), what);
}

void MessageCommands::applyPinned(const QString& messageId, bool pinned, const std::optional<QString>& userId)
{
    const Instant at = Clock::instance().now();
    const QList<ChatMessage> rewritten = patchMessageEverywhere(messageId, [pinned, userId, at](const ChatMessage& copy) {
        ChatMessage next = copy;
        next.isPinned = pinned;
        if (pinned) {
            next.pinnedAt = at;
            next.pinnedBy = userId;
        }
        return next;
    });
    if (!rewritten.isEmpty())
        spawn(_steps->chatDb().messages().saveMessages({rewritten.first()}), "pin mark save");
}

void MessageCommands::clearPinsLocally(const QStringList& messageIds)
{
    QList<ChatMessage> rewritten;
    for (const QString& id : messageIds) {
        rewritten += patchMessageEverywhere(id, [](const ChatMessage& copy) {
            ChatMessage next = copy;
            next.isPinned = false;
            return next;
        });
    }
    if (!rewritten.isEmpty())
        spawn(_steps->chatDb().messages().saveMessages(rewritten), "local unpin save");
}

void MessageCommands::setReactions(const ChatMessage& message, const MessageReactions& reactions)
{
    const QList<ChatMessage> rewritten = patchMessageEverywhere(message.id, [reactions](const ChatMessage& copy) {
        ChatMessage next = copy;
        next.reactions = reactions;
        return next;
    });
    ChatMessage saved = message;
    saved.reactions = reactions;
    if (!rewritten.isEmpty())
        saved = rewritten.first();
    spawn(_steps->chatDb().messages().saveMessages({saved}), "reactions save");
}

QCoro::Task<void> MessageCommands::toggleReaction(ChatMessage message, QString emoji)
{
    ChatNotifier& h = *_holder;
    const std::optional<QString> userId = h.signedInUserId();
    if (!userId)
        co_return;
    const AliveGuard alive = _steps->aliveGuard();
    const ChatMessage held = messageAnywhere(message.id).value_or(message);
    const bool adding = !held.reactions.value(emoji).contains(*userId);
    ChatAnalytics::instance().reactionToggled(adding, emoji, message.id, _steps->selectedChatId().value_or(QString()));
    setReactions(held, toggledReaction(held.reactions, emoji, *userId, adding));
    try {
        MessageReactions answered;
        if (adding)
            answered = co_await _steps->chatService().addReaction(message.id, emoji);
        else
            answered = co_await _steps->chatService().removeReaction(message.id, emoji);
        if (alive)
            setReactions(held, answered);
    } catch (...) {
        // Undone against the newest copy: realtime reactions may have arrived meanwhile.
        if (!alive)
            co_return;
        const ChatMessage latest = messageAnywhere(message.id).value_or(held);
        setReactions(latest, toggledReaction(latest.reactions, emoji, *userId, !adding));
    }
}

void MessageCommands::clearApprovalActions(const QString& messageId, const QSet<QString>& approvalIds)
{
    const std::optional<ChatMessage> held = messageAnywhere(messageId);
    if (!held || !held->actions)
        return;
    QList<ChatMessageAction> kept;
    for (const ChatMessageAction& action : *held->actions) {
        if (!action.approvalId() || !approvalIds.contains(*action.approvalId()))
            kept.append(action);
    }
    if (kept.size() == held->actions->size())
        return;
    const auto drop = [kept](const ChatMessage& copy) {
        ChatMessage next = copy;
        if (kept.isEmpty())
            next.actions.reset();
        else
            next.actions = kept;
        return next;
    };
    QList<ChatMessage> rewritten = patchMessageEverywhere(messageId, drop);
    if (rewritten.isEmpty()) {
        rewritten.append(drop(*held));
        _steps->messages().replaceActive(rewritten.first());
    }
    spawn(_steps->chatDb().messages().saveMessages(rewritten), "approval actions save");
}

} // namespace tolvik
