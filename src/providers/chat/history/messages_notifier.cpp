#include "providers/chat/history/messages_notifier.h"

#include "core/chat/seat_floors.h"
#include "models/chat/messages/message_moves.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "providers/session/account_session_provider.h"

#include <optional>

namespace tolvik {

namespace {

QList<ChatMessage> activeWithoutDuplicates(const QList<ChatMessage>& messages)
{
    QSet<QString> seen;
    seen.reserve(messages.size());
    // Copied only from the first repeat on: a list without one is given back as it is.
    std::optional<QList<ChatMessage>> out;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage& message = messages[i];
        if (seen.contains(message.id)) {
            if (!out) {
                out.emplace();
                out->reserve(messages.size() - 1);
                out->append(messages.mid(0, i));
            }
            continue;
        }
        seen.insert(message.id);
        if (out)
            out->append(message);
    }
    return out ? *out : messages;
}

bool activeListLooksSame(const QList<ChatMessage>& a, const QList<ChatMessage>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].updatedAt != b[i].updatedAt)
            return false;
    }
    return true;
}

} // namespace

void MessagesNotifier::setActiveMessages(const QList<ChatMessage>& messages, const SetOptions& options)
{
    const MessagesState& current = state();
    if (!messages.isEmpty() && isSameMessageList(messages, current.messages))
        return;
    const QList<ChatMessage> kept = dropMovedMessages(messages);
    const bool droppedMoved = !isSameMessageList(kept, messages);
    const QList<ChatMessage> unique = activeWithoutDuplicates(kept);
    QSet<QString> ids = options.overrideMessageIds && !droppedMoved ? *options.overrideMessageIds
                                                                    : messageIdsOf(unique);
    if (!options.force && activeListLooksSame(unique, current.messages))
        return;
    MessagesState next = current;
    next.messages = unique;
    next.messageIds = std::move(ids);
    setState(std::move(next));
}

void MessagesNotifier::appendActive(const ChatMessage& message)
{
    const MessagesState& current = state();
    if (current.messageIds.contains(message.id))
        return;
    MessagesState next = current;
    QList<ChatMessage> list = current.messages;
    list.append(message);
    if (message.messageType == MessageType::system) {
        // A move marker can take earlier messages away.
        next.messages = dropMovedMessages(list);
        next.messageIds = messageIdsOf(next.messages);
    } else {
        next.messages = list;
        next.messageIds.insert(message.id);
    }
    setState(std::move(next));
}

void MessagesNotifier::replaceActive(const ChatMessage& message)
{
    const MessagesState& current = state();
    for (qsizetype i = 0; i < current.messages.size(); ++i) {
        if (current.messages[i].id != message.id)
            continue;
        MessagesState next = current;
        QList<ChatMessage> list = current.messages;
        list[i] = message;
        next.messages = list;
        setState(std::move(next));
        return;
    }
}

void MessagesNotifier::clearActive()
{
    const MessagesState& current = state();
    if (current.messages.isEmpty() && current.messageIds.isEmpty())
        return;
    MessagesState next = current;
    next.messages = {};
    next.messageIds = {};
    setState(std::move(next));
}

void MessagesNotifier::markDeletedForMe(const QString& messageId)
{
    setDeletedForMe(messageId, true);
}

void MessagesNotifier::unmarkDeletedForMe(const QString& messageId)
{
    setDeletedForMe(messageId, false);
}

void MessagesNotifier::setDeletedForMe(const QString& messageId, bool hidden)
{
    if (state().deletedForMeMessageIds.contains(messageId) == hidden)
        return;
    MessagesState next = state();
    if (hidden)
        next.deletedForMeMessageIds.insert(messageId);
    else
        next.deletedForMeMessageIds.remove(messageId);
    setState(std::move(next));
}

void MessagesNotifier::retainReadableActive(const SeatFloors& floors)
{
    const MessagesState& current = state();
    const QList<ChatMessage> kept = retainReadable(current.messages, floors);
    if (kept.size() == current.messages.size())
        return;
    MessagesState next = current;
    next.messages = kept;
    next.messageIds = messageIdsOf(kept);
    setState(std::move(next));
}

// One of the window's account's holders (see roomsNotifierProvider): its open room's transcript
// goes with the account.
const Provider<MessagesNotifier> messagesNotifierProvider{"messagesNotifierProvider", [](StateContainer& c) {
    static_cast<void>(sessionOf(c));
    return std::make_unique<MessagesNotifier>();
}};

const Computed<MessageList> activeMessagesProvider{"activeMessagesProvider", [](Watch& w) {
    const MessagesState& s = w.watch(messagesNotifierProvider);
    if (s.deletedForMeMessageIds.isEmpty())
        return MessageList{s.messages};
    QList<ChatMessage> shown;
    shown.reserve(s.messages.size());
    for (const ChatMessage& message : s.messages) {
        if (!s.deletedForMeMessageIds.contains(message.id)) {
            shown.append(message);
            continue;
        }
        ChatMessage hidden = message;
        hidden.isDeleted = true;
        hidden.content.clear();
        shown.append(std::move(hidden));
    }
    return MessageList{shown};
}};

MessageList activeRoomMessages(Watch& watch, const QString&)
{
    return watch.watch(activeMessagesProvider);
}

const FamilyProvider<ComputedNotifier<MessageList>, QString> roomMessagesProvider{
    "roomMessagesProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<MessageList>::create(c, [roomId](Watch& w) { return activeRoomMessages(w, roomId); });
    }};

} // namespace tolvik
