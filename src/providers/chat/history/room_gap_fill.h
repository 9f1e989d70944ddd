#pragma once

#include "providers/chat/rooms/open_room_host.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class RoomHistoryStores;
class RoomsNotifier;

// Reads the sequence ranges a room's history is missing, once its catch-up
// page has landed, and then tells the server the open room was read.
class RoomGapFill
{
public:
    // At most this many rows of one gap per pass; the rest waits for a later pass.
    static constexpr qint64 kMaxRowsPerGap = 1000;

    // The room's rows after a sequence, oldest first (ApiService::fetchMessagesSince).
    using SinceFetch = std::function<QCoro::Task<QList<Json>>(QString roomId, qint64 afterSeq, qint64 limit)>;
    // The room's read mark (ChatService::markRoomAsRead).
    using MarkRead = std::function<QCoro::Task<bool>(QString roomId)>;

    // `fetch` and `markRead` speak for the holder's account.
    RoomGapFill(OpenRoomHost host, RoomHistoryStores& stores, RoomsNotifier& rooms, ChatDatabaseHelper& database,
                SinceFetch fetch, MarkRead markRead);
    ~RoomGapFill();
    RoomGapFill(const RoomGapFill&) = delete;
    RoomGapFill& operator=(const RoomGapFill&) = delete;

    // Whether a fetched row belongs to a gap ending at `last`: its sequence is
    // an integer not above `last` and, when both times read, it was not created
    // before the room's clear time.
    static bool inGapRange(const Json& row, qint64 last, const std::optional<QString>& clearedAt);

    // gapFillRoom when the room's detector reports a gap; otherwise nothing.
    [[nodiscard]] QCoro::Task<void> fillDetectedGaps(QString roomId);
    // Through the room's reconciler when it owns the room, else gapFillRoomV2;
    // then the read mark. Never fails.
    [[nodiscard]] QCoro::Task<void> gapFillRoom(QString roomId);
    // Each detected gap read by sequence; a gap the server answers with nothing
    // counts as seen. Any failure ends the pass and keeps what was merged.
    [[nodiscard]] QCoro::Task<void> gapFillRoomV2(QString roomId);
    // The open room marked read on the server and its counts zeroed here.
    [[nodiscard]] QCoro::Task<void> markOpenChatReadAfterCatchUp(QString roomId);

private:
    OpenRoomHost _host;
    RoomHistoryStores* _stores;
    RoomsNotifier* _rooms;
    ChatDatabaseHelper* _database;
    SinceFetch _fetch;
    MarkRead _markRead;
    AliveToken _alive;
};

} // namespace tolvik
