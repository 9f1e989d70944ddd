// Rooms for measuring runs only: thousands of them in one transaction straight into the store.
#include "seeds/scale_rooms_seed.h"

#include "json_util.h"
#include "store.h"
#include "utils/time/clock.h"

#include <QUuid>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

QString scaleSeedUuid(const QString& name)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("{3c6f1d2a-8e41-4b7f-a0c9-5d2e7f9b1a64}"));
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces);
}

int scaleSeedEnvInt(const char* name, int fallback, int most)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? std::clamp(value, 0, most) : fallback;
}

} // namespace

ScaleRoomsSize scaleRoomsFromEnvironment()
{
    ScaleRoomsSize size;
    size.rooms = scaleSeedEnvInt("TOLVIK_DEV_SCALE_ROOMS", 0, kScaleRoomsMax);
    size.messagesPerRoom = scaleSeedEnvInt("TOLVIK_DEV_SCALE_MESSAGES", size.messagesPerRoom, kScaleMessagesMax);
    return size;
}

QString scaleRoomId(int index)
{
    return scaleSeedUuid(QStringLiteral("room-%1").arg(index));
}

QString scaleMessageId(int room, int index)
{
    return scaleSeedUuid(QStringLiteral("m-%1-%2").arg(room).arg(index));
}

int seedScaleRooms(Store& store, const ScaleRoomsPeople& people, const ScaleRoomsSize& size)
{
    if (size.rooms <= 0 || people.demoUser.isEmpty() || people.colleague.isEmpty() || people.workspaceId.isEmpty()
        || store.room(scaleRoomId(0)))
        return 0;
    // An hour below now, so the demo rooms' talk of the seed stays on top; a room each 100 ms.
    const qint64 top = Clock::instance().now().micros() - 3600LL * 1'000'000;
    constexpr qint64 kRoomStepMicros = 100'000;
    constexpr qint64 kMessageStepMicros = 1000;
    const QString names[] = {QStringLiteral("Ada Lind"), QStringLiteral("Demo User")};
    const QString senders[] = {people.colleague, people.demoUser};
    store.transaction([&] {
        for (int room = 0; room < size.rooms; ++room) {
            const QString roomId = scaleRoomId(room);
            const qint64 newest = top - qint64(room) * kRoomStepMicros;
            const qint64 oldest = newest - qint64(size.messagesPerRoom) * kMessageStepMicros;
            RoomRecord record;
            record.id = roomId;
            record.type = QStringLiteral("group");
            record.name = QStringLiteral("Scale room %1").arg(room + 1, 5, 10, QLatin1Char('0'));
            record.teamId = people.workspaceId;
            record.createdBy = people.demoUser;
            record.createdAt = oldest;
            record.updatedAt = newest;
            store.insertRoom(record);
            store.addParticipant(roomId, people.demoUser, QStringLiteral("admin"), oldest);
            store.addParticipant(roomId, people.colleague, QStringLiteral("member"), oldest);
            for (int i = 0; i < size.messagesPerRoom; ++i) {
                const int who = i % 2;
                const qint64 at = oldest + qint64(i + 1) * kMessageStepMicros;
                const std::string iso = toStd(isoFromMicros(at));
                const QString id = scaleMessageId(room, i);
                Json row{{"id", toStd(id)},
                         {"room_id", toStd(roomId)},
                         {"sender_id", toStd(senders[who])},
                         {"sender_name", toStd(names[who])},
                         {"message_type", "text"},
                         {"content", toStd(QStringLiteral("Message %1 of scale room %2, a line of ordinary length.")
                                               .arg(i + 1)
                                               .arg(room + 1))},
                         {"created_at", iso},
                         {"server_received_at", iso},
                         {"updated_at", iso},
                         {"user_id", toStd(senders[who])},
                         {"is_deleted", false},
                         {"is_edited", false},
                         {"audience", "internal"}};
                row["sender"] = Json{{"actor_id", toStd(senders[who])}, {"kind", "human"}, {"display_name", toStd(names[who])}};
                store.insertMessage(roomId, std::move(row), senders[who], id, at);
            }
            if (const auto stored = store.room(roomId))
                store.setReceipt(roomId, people.demoUser, QStringLiteral("read"), stored->lastSeq, newest);
        }
    });
    return size.rooms;
}

} // namespace tolvik::devbackend
