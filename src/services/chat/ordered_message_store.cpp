#include "services/chat/ordered_message_store.h"

#include "models/chat/messages/chat_message.h"

namespace tolvik {

OrderedMessageStore::OrderedMessageStore(MessageMerger merger)
    : _merger(merger)
{
}

void OrderedMessageStore::upsert(const ChatMessage& message)
{
    ChatMessage next = message;
    const auto known = _keys.constFind(message.id);
    if (known != _keys.constEnd()) {
        const auto stored = _ordered.find(*known);
        if (stored != _ordered.end()) {
            next = _merger.merge(stored->second, message);
            _ordered.erase(stored);
        }
    }
    MessageKey key = MessageKey::of(next);
    _keys.insert(next.id, key);
    _ordered.insert_or_assign(std::move(key), std::move(next));
}

void OrderedMessageStore::upsertAll(const QList<ChatMessage>& messages)
{
    for (const ChatMessage& message : messages)
        upsert(message);
}

void OrderedMessageStore::remove(const QString& id)
{
    const auto known = _keys.constFind(id);
    if (known == _keys.constEnd())
        return;
    _ordered.erase(*known);
    _keys.erase(known);
}

std::optional<ChatMessage> OrderedMessageStore::getById(const QString& id) const
{
    const auto known = _keys.constFind(id);
    if (known == _keys.constEnd())
        return std::nullopt;
    const auto stored = _ordered.find(*known);
    if (stored == _ordered.end())
        return std::nullopt;
    return stored->second;
}

bool OrderedMessageStore::contains(const QString& id) const
{
    return _keys.contains(id);
}

QList<ChatMessage> OrderedMessageStore::toList() const
{
    QList<ChatMessage> list;
    list.reserve(qsizetype(_ordered.size()));
    for (const auto& [key, message] : _ordered)
        list.append(message);
    return list;
}

qsizetype OrderedMessageStore::length() const
{
    return qsizetype(_ordered.size());
}

void OrderedMessageStore::clear()
{
    _ordered.clear();
    _keys.clear();
}

} // namespace tolvik
