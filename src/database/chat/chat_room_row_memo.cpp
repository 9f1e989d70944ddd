#include "database/chat/chat_room_row_memo.h"

#include "database/chat/chat_room_store.h"

#include <QCryptographicHash>

#include <cstring>

namespace tolvik {

namespace {

void chatRoomMemoAddSized(QCryptographicHash& hash, const char* data, qsizetype size)
{
    const qint64 length = size;
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
    hash.addData(QByteArrayView(data, size));
}

void chatRoomMemoAddText(QCryptographicHash& hash, const QString& text)
{
    chatRoomMemoAddSized(hash, reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

} // namespace

QByteArray ChatRoomRowMemo::rowDigest(const SqlRow& row)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (const QStringList* columns = row.columns()) {
        for (const QString& column : *columns)
            chatRoomMemoAddText(hash, column);
    }
    const char separator = '\0';
    hash.addData(QByteArrayView(&separator, 1));
    for (const SqlValue& value : row.values()) {
        const char type = char(value.type());
        hash.addData(QByteArrayView(&type, 1));
        switch (value.type()) {
        case SqlValue::Type::Null:
            break;
        case SqlValue::Type::Integer: {
            const qint64 number = *value.asInt64();
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&number), sizeof number));
            break;
        }
        case SqlValue::Type::Real: {
            const double number = *value.asDouble();
            char bytes[sizeof number];
            std::memcpy(bytes, &number, sizeof number);
            hash.addData(QByteArrayView(bytes, sizeof bytes));
            break;
        }
        case SqlValue::Type::Text:
            chatRoomMemoAddText(hash, *value.asText());
            break;
        case SqlValue::Type::Blob: {
            const QByteArray blob = *value.asBlob();
            chatRoomMemoAddSized(hash, blob.constData(), blob.size());
            break;
        }
        }
    }
    return hash.result();
}

ChatRoom ChatRoomRowMemo::roomOf(const SqlRow& row)
{
    std::optional<QString> id;
    if (row.hasColumn(u"id"))
        id = row.value(u"id").asText();
    if (!id)
        return ChatRoomStore::rowToChatRoom(row);
    QByteArray digest = rowDigest(row);
    {
        const std::lock_guard lock(_mutex);
        const auto it = _byId.constFind(*id);
        if (it != _byId.constEnd() && it->digest == digest)
            return it->room;
    }
    ChatRoom room = ChatRoomStore::rowToChatRoom(row);
    const std::lock_guard lock(_mutex);
    // A bound, not an eviction order: past it the memo starts over.
    if (_byId.size() >= kMaxRooms && !_byId.contains(*id))
        _byId.clear();
    _byId.insert(*id, Entry{std::move(digest), room});
    return room;
}

void ChatRoomRowMemo::keepOnly(const QSet<QString>& listed)
{
    const std::lock_guard lock(_mutex);
    _byId.removeIf([&listed](const QHash<QString, Entry>::iterator& it) { return !listed.contains(it.key()); });
}

qsizetype ChatRoomRowMemo::size() const
{
    const std::lock_guard lock(_mutex);
    return _byId.size();
}

} // namespace tolvik
