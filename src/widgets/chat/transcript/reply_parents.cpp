#include "widgets/chat/transcript/reply_parents.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/async/spawn.h"

#include <QTimer>

namespace tolvik {

ReplyParents::ReplyParents(Sources sources) : _sources(std::move(sources)) {}

ReplyParents::~ReplyParents()
{
    _alive.invalidate();
}

std::optional<ChatMessage> ReplyParents::resolve(const std::optional<QString>& replyToId, const ChatRoom& room,
                                                 const std::function<const ChatMessage*(const QString&)>& listed)
{
    if (!replyToId || replyToId->isEmpty())
        return std::nullopt;
    const QString& id = *replyToId;
    if (listed)
        if (const ChatMessage* message = listed(id))
            return *message;
    // A thread reply's parent usually sits in the room the thread hangs from.
    if (_sources.cachedOf) {
        QSet<QString> looked;
        for (const auto& roomId : {room.parentRoomId, room.rootRoomId}) {
            if (!roomId || roomId->isEmpty() || looked.contains(*roomId))
                continue;
            looked.insert(*roomId);
            for (const ChatMessage& message : _sources.cachedOf(*roomId))
                if (message.id == id)
                    return message;
        }
    }
    const auto fetched = _fetched.constFind(id);
    if (fetched != _fetched.constEnd())
        return *fetched;
    if (!_missing.contains(id))
        kickFetch(id);
    return std::nullopt;
}

void ReplyParents::kickFetch(const QString& messageId)
{
    if (_inFlight.contains(messageId) || _fetched.contains(messageId) || _missing.contains(messageId))
        return;
    _inFlight.insert(messageId);
    const AliveGuard alive = _alive.guard();
    // After the drawing that asked for it.
    QTimer::singleShot(0, [this, alive, messageId] {
        if (alive.isAlive())
            spawn(runFetch(messageId), "reply parent fetch");
    });
}

QCoro::Task<void> ReplyParents::runFetch(QString messageId)
{
    const AliveGuard alive = _alive.guard();
    auto fetch = _sources.fetch;
    std::optional<ChatMessage> parent;
    bool failed = !fetch;
    if (fetch) {
        try {
            parent = co_await fetch(messageId);
        } catch (...) {
            failed = true; // any failure, reaching the service too: asked again at a later drawing
        }
    }
    if (!alive.isAlive())
        co_return;
    _inFlight.remove(messageId);
    // A failure changes nothing on screen; redrawing for it would ask again at once, in a loop.
    if (failed)
        co_return;
    if (parent)
        _fetched.insert(messageId, *parent);
    else
        _missing.insert(messageId);
    if (_sources.redraw)
        _sources.redraw();
}

} // namespace tolvik
