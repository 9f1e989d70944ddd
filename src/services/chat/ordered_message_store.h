#pragma once

#include "services/chat/message_key.h"
#include "services/chat/message_merger.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace tolvik {

struct ChatMessage;

// One room's messages in MessageKey order, with an index by id. A copy of a
// known message merges with the stored one and moves to its new key. Used
// from one thread; screens only ever get `toList` snapshots.
class OrderedMessageStore
{
public:
    explicit OrderedMessageStore(MessageMerger merger = {});

    void upsert(const ChatMessage& message);
    void upsertAll(const QList<ChatMessage>& messages);
    void remove(const QString& id);
    std::optional<ChatMessage> getById(const QString& id) const;
    bool contains(const QString& id) const;
    // Oldest first; later changes to the store leave it as it is.
    QList<ChatMessage> toList() const;
    qsizetype length() const;
    void clear();

private:
    MessageMerger _merger;
    std::map<MessageKey, ChatMessage> _ordered;
    QHash<QString, MessageKey> _keys;
};

} // namespace tolvik
