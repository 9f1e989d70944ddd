#include "providers/chat/rooms/starred_messages_notifier.h"

#include "core/chat/pending_room_ids.h"
#include "models/chat/messages/message_placements.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

namespace tolvik {

namespace {

QStringList starredWith(QStringList ids, const QString& messageId, bool starred)
{
    if (starred) {
        if (!ids.contains(messageId))
            ids.append(messageId);
    } else {
        ids.removeAll(messageId);
    }
    return ids;
}

} // namespace

StarredMessagesNotifier::StarredMessagesNotifier(QString roomId, Siblings siblings, ChatService* service)
    : StateNotifier(QStringList{}), _roomId(std::move(roomId)), _siblings(std::move(siblings)), _service(service)
{
    spawn(load(), "starred load");
}

StarredMessagesNotifier::~StarredMessagesNotifier()
{
    _alive.invalidate();
}

void StarredMessagesNotifier::onDispose()
{
    _alive.invalidate();
}

ChatService& StarredMessagesNotifier::service() const
{
    return chatRequired(_service, "chat service");
}

QCoro::Task<void> StarredMessagesNotifier::load()
{
    if (isPendingRoomId(_roomId))
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        QStringList ids = co_await service().getStarredMessageIds(_roomId);
        if (alive && !isDisposed())
            setState(std::move(ids));
    } catch (...) {
        // The set stays as it is.
        logCaughtFailure(logCategory("chat.starred"), "loading starred messages", QtDebugMsg);
    }
}

void StarredMessagesNotifier::applyLocal(const QString& messageId, bool starred)
{
    if (state().contains(messageId) == starred)
        return;
    setState(starredWith(state(), messageId, starred));
}

QCoro::Task<bool> StarredMessagesNotifier::setStarred(QString messageId, bool starred)
{
    const AliveGuard alive = _alive.guard();
    const QStringList previous = state();
    setState(starredWith(previous, messageId, starred));

    QList<SiblingMark> siblings;
    if (_siblings) {
        for (const QPointer<StarredMessagesNotifier>& holder : _siblings(messageId)) {
            if (!holder || holder->isDisposed())
                continue;
            siblings.append(SiblingMark{holder, holder->state().contains(messageId)});
            holder->applyLocal(messageId, starred);
        }
    }

    try {
        if (starred)
            co_await service().starMessage(messageId);
        else
            co_await service().unstarMessage(messageId);
        co_return true;
    } catch (...) {
        // Restored below.
        logCaughtFailure(logCategory("chat.starred"), "starring a message", QtDebugMsg);
    }
    if (alive && !isDisposed())
        setState(previous);
    for (const SiblingMark& sibling : siblings) {
        if (sibling.holder && !sibling.holder->isDisposed())
            sibling.holder->applyLocal(messageId, sibling.had);
    }
    co_return false;
}

StarredMessagesNotifier::Siblings StarredMessagesNotifier::siblingsIn(StateContainer& container, QString roomId)
{
    QPointer<StateContainer> scope(&container);
    return [scope, roomId](const QString& messageId) {
        QList<QPointer<StarredMessagesNotifier>> found;
        if (!scope)
            return found;
        const MessageCacheState& cache = scope->read(messageCacheNotifierProvider).state();
        QMap<QString, QList<ChatMessage>> byRoom;
        for (auto it = cache.messagesByChatId.cbegin(); it != cache.messagesByChatId.cend(); ++it)
            byRoom.insert(it.key(), it.value());
        for (const QString& other : roomsHoldingMessage(byRoom, messageId)) {
            if (other == roomId || !scope->contains(starredMessagesProvider(other)))
                continue;
            found.append(QPointer<StarredMessagesNotifier>(&scope->read(starredMessagesProvider(other))));
        }
        return found;
    };
}

const FamilyProvider<StarredMessagesNotifier, QString> starredMessagesProvider{
    "starredMessagesProvider", [](StateContainer& container, const QString& roomId) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<StarredMessagesNotifier>(roomId, StarredMessagesNotifier::siblingsIn(container, roomId),
                                                         session ? &session->chat() : nullptr);
    }};

} // namespace tolvik
