#include "screens/chat/room_selection.h"

#include "models/chat/messages/chat_message.h"

namespace tolvik {

void RoomSelection::longPress(const ChatMessage& message)
{
    _on = true;
    _ids = {message.id};
    _anchor = message.id;
    Q_EMIT changed();
}

void RoomSelection::toggle(const ChatMessage& message)
{
    if (!_ids.removeOne(message.id))
        _ids.append(message.id);
    _on = !_ids.isEmpty();
    Q_EMIT changed();
}

void RoomSelection::selectAll(const QList<ChatMessage>& messages)
{
    if (messages.isEmpty())
        return;
    _on = true;
    _ids.clear();
    QSet<QString> seen;
    for (const ChatMessage& m : messages) {
        if (!m.isDeleted && !seen.contains(m.id)) {
            seen.insert(m.id);
            _ids.append(m.id);
        }
    }
    Q_EMIT changed();
}

void RoomSelection::clear()
{
    if (!_on && _ids.isEmpty())
        return;
    _on = false;
    _ids.clear();
    _anchor.reset();
    Q_EMIT changed();
}

void RoomSelection::dismissAnchor()
{
    _anchor.reset();
    clear();
}

QList<ChatMessage> RoomSelection::inOrder(const QList<ChatMessage>& loaded) const
{
    QList<ChatMessage> picked;
    if (_ids.isEmpty())
        return picked;
    const QSet<QString> wanted = idSet();
    for (const ChatMessage& m : loaded) {
        if (wanted.contains(m.id))
            picked.append(m);
    }
    return picked;
}

} // namespace tolvik
