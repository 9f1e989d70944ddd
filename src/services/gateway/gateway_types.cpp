#include "services/gateway/gateway_types.h"

#include "utils/json/json_read.h"

#include <QHash>

namespace tolvik {

QString gatewayStatusName(GatewayStatus status)
{
    switch (status) {
    case GatewayStatus::idle: return QStringLiteral("idle");
    case GatewayStatus::connecting: return QStringLiteral("connecting");
    case GatewayStatus::open: return QStringLiteral("open");
    case GatewayStatus::reconnecting: return QStringLiteral("reconnecting");
    case GatewayStatus::closed: return QStringLiteral("closed");
    }
    return {};
}

namespace {

// Counts of the listed rooms: the frame's number truncated, else 0. A map that
// is not an object reads as empty; keys are strings by JSON's own rules.
QMap<QString, qint64> gatewaySnapshotCounts(const Json& data, std::string_view key, const QStringList& rooms)
{
    const Json* counts = JsonRead::object(data, key);
    // One pass over the map: a lookup in the object itself scans its keys, once per room.
    QHash<QString, qint64> given;
    if (counts) {
        given.reserve(qsizetype(counts->size()));
        for (auto it = counts->begin(); it != counts->end(); ++it) {
            if (const auto value = JsonRead::truncatedInteger(it.value()))
                given.insert(QString::fromStdString(it.key()), *value);
        }
    }
    QMap<QString, qint64> out;
    for (const QString& room : rooms)
        out.insert(room, given.value(room, 0));
    return out;
}

} // namespace

std::optional<GatewayStateSnapshot> GatewayStateSnapshot::fromFrame(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    const auto roomsIt = data.find("rooms");
    if (roomsIt == data.end() || !roomsIt->is_array())
        return std::nullopt;
    GatewayStateSnapshot snapshot;
    snapshot.rooms = JsonRead::stringList(*roomsIt);
    if (snapshot.rooms.isEmpty())
        return std::nullopt;
    snapshot.unread = gatewaySnapshotCounts(data, "unread", snapshot.rooms);
    snapshot.mention = gatewaySnapshotCounts(data, "mention", snapshot.rooms);
    if (const Json* marks = JsonRead::object(data, "watermark")) {
        for (auto it = marks->begin(); it != marks->end(); ++it) {
            if (const auto value = JsonRead::truncatedInteger(it.value()))
                snapshot.watermark.insert(QString::fromStdString(it.key()), *value);
        }
    }
    const auto truncated = data.find("truncated");
    snapshot.truncated = truncated != data.end() && truncated->is_boolean() && truncated->get<bool>();
    return snapshot;
}

GatewaySendException::GatewaySendException(QString message)
    : _message(std::move(message))
    , _what("GatewaySendException: " + _message.toStdString())
{
}

} // namespace tolvik
