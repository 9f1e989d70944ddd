#include "database/chat/chat_room_row_memo.h"

#include "database/chat/chat_room_store.h"

#include <QHashFunctions>

#include <cstring>
#include <utility>

namespace tolvik {

namespace {

// Two independently seeded 64-bit hashes of every column name and value, with types and
// sizes: a digest no two different rows share in practice, made at the speed of qHash.
struct ChatRoomMemoDigest
{
    size_t a = 0x9e3779b97f4a7c15ULL;
    size_t b = 0xc2b2ae3d27d4eb4fULL;

    template<typename T>
    void add(const T& value)
    {
        a = qHashMulti(a, value);
        b = qHashMulti(b ^ 0x5bd1e995U, value);
    }
    void addText(const QString& text)
    {
        add(text.size());
        a = qHash(QStringView(text), a);
        b = qHash(QStringView(text), b ^ 0x27d4eb2fU);
    }
};

} // namespace

QByteArray ChatRoomRowMemo::rowDigest(const SqlRow& row)
{
    ChatRoomMemoDigest digest;
    if (const QStringList* columns = row.columns()) {
        for (const QString& column : *columns)
            digest.addText(column);
    }
    digest.add(row.size());
    for (const SqlValue& value : row.values()) {
        digest.add(int(value.type()));
        switch (value.type()) {
        case SqlValue::Type::Null:
            break;
        case SqlValue::Type::Integer:
            digest.add(*value.asInt64());
            break;
        case SqlValue::Type::Real: {
            const double number = *value.asDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            digest.add(bits);
            break;
        }
        case SqlValue::Type::Text:
            digest.addText(*value.asText());
            break;
        case SqlValue::Type::Blob: {
            const QByteArray blob = *value.asBlob();
            digest.add(blob.size());
            digest.a = qHash(QByteArrayView(blob), digest.a);
            digest.b = qHash(QByteArrayView(blob), digest.b ^ 0x27d4eb2fU);
            break;
        }
        }
    }
    QByteArray bytes(sizeof digest.a + sizeof digest.b, Qt::Uninitialized);
    std::memcpy(bytes.data(), &digest.a, sizeof digest.a);
    std::memcpy(bytes.data() + sizeof digest.a, &digest.b, sizeof digest.b);
    return bytes;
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

std::optional<ChatRoomRowMemo::Listed> ChatRoomRowMemo::listedAt(const QString& key, const RowsVersion& version) const
{
    const std::lock_guard lock(_mutex);
    const auto it = _listings.constFind(key);
    if (it == _listings.constEnd() || !(it->version == version))
        return std::nullopt;
    Listed listed;
    listed.unreadable = it->unreadable;
    listed.rooms.reserve(it->ids.size());
    for (const QString& id : it->ids) {
        const auto entry = _byId.constFind(id);
        // Let go of since (the memo's bound): the rows are read again.
        if (entry == _byId.constEnd())
            return std::nullopt;
        listed.rooms.append(entry->room);
    }
    return listed;
}

void ChatRoomRowMemo::keepListed(const QString& key, const RowsVersion& version, const Listed& listed)
{
    QStringList ids;
    ids.reserve(listed.rooms.size());
    for (const ChatRoom& room : listed.rooms)
        ids.append(room.id);
    const std::lock_guard lock(_mutex);
    for (const QString& id : std::as_const(ids)) {
        if (!_byId.contains(id)) {
            _listings.remove(key);
            return;
        }
    }
    if (_listings.size() >= kMaxListings && !_listings.contains(key))
        _listings.clear();
    _listings.insert(key, KeptListing{version, std::move(ids), listed.unreadable});
}

void ChatRoomRowMemo::forgetListings()
{
    const std::lock_guard lock(_mutex);
    _listings.clear();
}

qsizetype ChatRoomRowMemo::size() const
{
    const std::lock_guard lock(_mutex);
    return _byId.size();
}

} // namespace tolvik
