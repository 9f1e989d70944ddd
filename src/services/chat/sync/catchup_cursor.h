#pragma once


#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

// The newest sequence of the room among the messages; none when none has one.
std::optional<qint64> nextCatchupSeqCursor(const QList<ChatMessage>& messages, const QString& roomId);

struct CatchupPartition
{
    QMap<QString, qint64> bySequence; // cursor above 0: one batched read since it
    QStringList reload;               // the others are loaded again
};

CatchupPartition partitionCatchupRooms(const QMap<QString, qint64>& cursors);

} // namespace tolvik
