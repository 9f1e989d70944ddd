#include "models/cycles/cycle.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<Cycle> Cycle::fromJson(const Json& value)
{
    const std::optional<QString> id = JsonRead::text(value, "id");
    if (!value.is_object() || !id)
        return std::nullopt;
    Cycle cycle;
    cycle.id = *id;
    cycle.teamId = JsonRead::text(value, "team_id").value_or(QString());
    cycle.number = JsonRead::integer(value, "number").value_or(0);
    cycle.name = JsonRead::text(value, "name");
    const QString status = JsonRead::text(value, "status").value_or(QString());
    if (status == QLatin1String("active"))
        cycle.status = CycleStatus::active;
    else if (status == QLatin1String("cooldown"))
        cycle.status = CycleStatus::cooldown;
    else if (status == QLatin1String("completed"))
        cycle.status = CycleStatus::completed;
    return cycle;
}

QString Cycle::label() const
{
    const QString trimmed = name.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Cycle ") + QString::number(number) : trimmed;
}

QList<Cycle> offeredCycles(const QList<Cycle>& cycles)
{
    QList<Cycle> offered;
    for (const Cycle& cycle : cycles) {
        if (cycle.status == CycleStatus::active || cycle.status == CycleStatus::upcoming)
            offered.append(cycle);
    }
    return offered;
}

std::optional<Cycle> cycleById(const QList<Cycle>& cycles, const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    for (const Cycle& cycle : cycles) {
        if (cycle.id == *id)
            return cycle;
    }
    return std::nullopt;
}

} // namespace tolvik
