#pragma once

#include "models/chat/messages/chat_message.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tolvik {

// Message lists of the chat state are never changed in place: a change builds
// a new list, so whether a list changed is whether it is another list object
// (message equality leaves out local fields such as the deleted flag).
inline bool isSameMessageList(const QList<ChatMessage>& a, const QList<ChatMessage>& b)
{
    if (a.isEmpty() && b.isEmpty())
        return true;
    return a.size() == b.size() && a.constData() == b.constData();
}

// The ids of the messages.
inline QSet<QString> messageIdsOf(const QList<ChatMessage>& messages)
{
    QSet<QString> ids;
    ids.reserve(messages.size());
    for (const ChatMessage& message : messages)
        ids.insert(message.id);
    return ids;
}

// A message list as derived providers publish it: equal only to itself.
struct MessageList
{
    QList<ChatMessage> items;

    bool operator==(const MessageList& other) const { return isSameMessageList(items, other.items); }
};

} // namespace tolvik
