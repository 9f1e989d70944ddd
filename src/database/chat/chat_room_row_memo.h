#pragma once

#include "database/sql_rows.h"
#include "models/chat/rooms/chat_room.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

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

    // The row's columns and values as one digest.
    static QByteArray rowDigest(const SqlRow& row);

private:
    struct Entry
    {
        QByteArray digest;
        ChatRoom room;
    };
    mutable std::mutex _mutex;
    QHash<QString, Entry> _byId;
};

} // namespace tolvik
