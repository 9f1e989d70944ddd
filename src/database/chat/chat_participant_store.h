#pragma once

#include "core/chat/seat_floors.h"
#include "database/sql_rows.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class ChatCacheFile;
struct ChatParticipant;

// Room rosters ("chat_participants"), the viewer's seat floors, and pruning
// cached messages to what a seat may see.
class ChatParticipantStore
{
public:
    explicit ChatParticipantStore(ChatCacheFile& file);

    // Replaces the room's roster (delete and inserts in one transaction).
    [[nodiscard]] QCoro::Task<void> saveParticipants(QString roomId, QList<ChatParticipant> participants);
    [[nodiscard]] QCoro::Task<void> saveParticipantsForRooms(QList<QPair<QString, QList<ChatParticipant>>> rosters);
    [[nodiscard]] QCoro::Task<QList<ChatParticipant>> getParticipants(QString roomId);
    [[nodiscard]] QCoro::Task<QMap<QString, QList<ChatParticipant>>> getParticipantsForRooms(QStringList roomIds);
    [[nodiscard]] QCoro::Task<void> setParticipantIdentity(QString userId, QString displayName, std::optional<QString> avatarUrl);
    [[nodiscard]] QCoro::Task<void> renameParticipantActor(QString actorId, QString name);
    [[nodiscard]] QCoro::Task<QMap<QString, SeatFloors>> getViewerSeatFloors(QString viewerId);

    // Deletes the room's cached messages the seat may not see; answers their ids.
    [[nodiscard]] QCoro::Task<QSet<QString>> pruneMessagesToSeat(QString roomId, SeatFloors floors);
    // The same for many rooms at once; answers each room's deleted ids (none for a room that lost none).
    [[nodiscard]] QCoro::Task<QHash<QString, QSet<QString>>> pruneMessagesToSeats(QHash<QString, SeatFloors> floorsByRoom);
    static bool seatCanViewRow(const SeatFloors& floors, const SqlRow& row);

    // Column and value pairs of one roster row.
    static QList<QPair<QString, SqlValue>> participantToRow(const QString& roomId, const ChatParticipant& participant);
    static ChatParticipant rowToParticipant(const SqlRow& row);

private:
    // Replaces each room's roster in one transaction; failures are logged under `what`.
    [[nodiscard]] QCoro::Task<void> replaceRosters(QList<QPair<QString, QList<ChatParticipant>>> rosters, QString what);

    ChatCacheFile& _file;
};

} // namespace tolvik
