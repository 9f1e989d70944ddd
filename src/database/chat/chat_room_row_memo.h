#pragma once

#include "database/sql_rows.h"
#include "models/chat/rooms/chat_room.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

namespace tolvik {

// The rooms made of room rows, kept by each row's content: a start lists the
// cached rooms several times, and a row that has not changed since it was last
// read gives back the room made of it then instead of being parsed again.
// Pure in the row's bytes, so a write from anywhere (another store, a reset
// file) only means a miss. Safe to use from any thread.
class ChatRoomRowMemo
{
public:
    static constexpr int kMaxRooms = 20000;

    // The room the row makes (ChatRoomStore::rowToChatRoom); throws as that does.
    ChatRoom roomOf(const SqlRow& row);
    // Forgets the rooms whose ids are not in `listed` (after a read of every row).
    void keepOnly(const QSet<QString>& listed);
    qsizetype size() const;

    // Where the file's room rows stood when a listing read them: unchanged while no write
    // touched the table (ChatRoomStore's rows version).
    struct RowsVersion
    {
        qint64 writes = 0;
        qint64 dataVersion = 0;
        bool operator==(const RowsVersion&) const = default;
    };
    struct Listed
    {
        QList<ChatRoom> rooms;
        int unreadable = 0;
    };
    // The rooms the query `key` listed last, when the rows are still at `version`: made again
    // of the rooms this memo holds, so a kept listing costs its ids only.
    std::optional<Listed> listedAt(const QString& key, const RowsVersion& version) const;
    // Kept only when every room listed is one this memo holds.
    void keepListed(const QString& key, const RowsVersion& version, const Listed& listed);
    void forgetListings();

    // The row's columns and values as one digest.
    static QByteArray rowDigest(const SqlRow& row);

private:
    struct Entry
    {
        QByteArray digest;
        ChatRoom room;
    };
    struct KeptListing
    {
        RowsVersion version;
        QStringList ids;
        int unreadable = 0;
    };
    // A few queries (every room, a workspace's): past the bound the kept ones start over.
    static constexpr int kMaxListings = 4;
    mutable std::mutex _mutex;
    QHash<QString, Entry> _byId;
    QHash<QString, KeptListing> _listings;
};

} // namespace tolvik
