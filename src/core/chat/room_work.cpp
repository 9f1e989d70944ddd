#include "core/chat/room_work.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace tolvik {
namespace {

int roomWorkNumber(const Json* value)
{
    const auto number = value ? JsonRead::number(*value) : std::nullopt;
    if (!number || !(*number > 0))
        return 0;
    return static_cast<int>(std::min<double>(std::trunc(*number), std::numeric_limits<int>::max()));
}

QString roomWorkPart(int count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

} // namespace

RoomWork RoomWork::fromJson(const Json& object)
{
    RoomWork work;
    if (const Json* following = JsonRead::object(object, "following")) {
        work.tasks = roomWorkNumber(JsonRead::field(*following, "tasks"));
        work.documents = roomWorkNumber(JsonRead::field(*following, "documents"));
    }
    work.ownSharing = roomWorkNumber(JsonRead::field(object, "own_sharing"));
    return work;
}

QString roomWorkCount(const RoomWork& work)
{
    QStringList parts;
    if (work.tasks != 0)
        parts.append(roomWorkPart(work.tasks, "task", "tasks"));
    if (work.documents != 0)
        parts.append(roomWorkPart(work.documents, "document", "documents"));
    return parts.join(QLatin1String(" and "));
}

QString roomWorkOfferText(const RoomWork& work)
{
    return QStringLiteral("Also open the ") + roomWorkCount(work) + QStringLiteral(" that still follow this room");
}

std::optional<QString> roomOwnSharingNote(int count)
{
    if (count == 0)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("1 thing made here was given its own sharing and stays as it is.");
    return QString::number(count) + QStringLiteral(" things made here were given their own sharing and stay as they are.");
}

} // namespace tolvik
