#include "models/cycles/cycle.h"

#include "models/cycles/cycle_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

constexpr qint64 kCycleMillisPerDay = 86'400'000;

} // namespace

QString cycleStatusWireForm(CycleStatus status)
{
    switch (status) {
    case CycleStatus::upcoming:
        return QStringLiteral("upcoming");
    case CycleStatus::active:
        return QStringLiteral("active");
    case CycleStatus::cooldown:
        return QStringLiteral("cooldown");
    case CycleStatus::completed:
        return QStringLiteral("completed");
    }
    return QStringLiteral("upcoming");
}

QString cycleStatusLabel(CycleStatus status)
{
    switch (status) {
    case CycleStatus::upcoming:
        return QStringLiteral("Upcoming");
    case CycleStatus::active:
        return QStringLiteral("Active");
    case CycleStatus::cooldown:
        return QStringLiteral("Cooldown");
    case CycleStatus::completed:
        return QStringLiteral("Completed");
    }
    return QStringLiteral("Upcoming");
}

CycleStatus cycleStatusFromString(const QString& text)
{
    for (const CycleStatus status :
         {CycleStatus::upcoming, CycleStatus::active, CycleStatus::cooldown, CycleStatus::completed}) {
        if (text == cycleStatusWireForm(status))
            return status;
    }
    return CycleStatus::upcoming;
}

Cycle Cycle::fromJson(const Json& value, Instant now)
{
    Cycle cycle;
    cycle.id = cycle_json::requiredText(value, "id");
    cycle.teamId = cycle_json::requiredText(value, "team_id");
    cycle.number = cycle_json::optionalInteger(value, "number").value_or(0);
    cycle.name = cycle_json::optionalText(value, "name");
    cycle.description = cycle_json::optionalText(value, "description");
    cycle.startsAt = cycle_json::requiredInstant(value, "starts_at");
    cycle.endsAt = cycle_json::requiredInstant(value, "ends_at");
    cycle.completedAt = cycle_json::optionalInstant(value, "completed_at");
    const std::optional<QString> status = cycle_json::optionalText(value, "status");
    cycle.status = status ? cycleStatusFromString(*status)
                          : deriveStatus(cycle.completedAt, cycle.endsAt, cycle.startsAt, now);
    cycle.taskCount = cycle_json::optionalInteger(value, "task_count").value_or(0);
    return cycle;
}

Json Cycle::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["team_id"] = teamId;
    out["number"] = number;
    out["name"] = cycle_json::textOrNull(name);
    out["description"] = cycle_json::textOrNull(description);
    out["starts_at"] = formatWireTime(startsAt);
    out["ends_at"] = formatWireTime(endsAt);
    out["completed_at"] = completedAt ? Json(formatWireTime(*completedAt)) : Json();
    out["status"] = cycleStatusWireForm(status);
    out["task_count"] = taskCount;
    return out;
}

CycleStatus Cycle::deriveStatus(std::optional<Instant> completedAt, Instant endsAt, Instant startsAt, Instant now)
{
    if (completedAt)
        return CycleStatus::completed;
    if (now < startsAt)
        return CycleStatus::upcoming;
    if (now < endsAt)
        return CycleStatus::active;
    return CycleStatus::cooldown;
}

QString Cycle::label() const
{
    const QString trimmed = name.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Cycle ") + QString::number(number) : trimmed;
}

qint64 Cycle::daysRemaining(Instant now) const
{
    const qint64 left = endsAt.microsSince(now) / 1000; // whole milliseconds, truncated
    if (left <= 0)
        return 0;
    return (left + kCycleMillisPerDay - 1) / kCycleMillisPerDay;
}

QList<Cycle> cyclesFromRows(const Json& rows, Instant now, int* skipped)
{
    QList<Cycle> cycles;
    int left = 0;
    if (rows.is_array()) {
        cycles.reserve(qsizetype(rows.size()));
        for (const Json& row : rows) {
            try {
                cycles.append(Cycle::fromJson(row, now));
            } catch (const CycleFormatError&) {
                ++left;
            }
        }
    }
    if (skipped)
        *skipped = left;
    return cycles;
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

std::optional<QString> cycleChipLabel(const QList<Cycle>& cycles, const std::optional<QString>& cycleId)
{
    if (!cycleId || cycleId->isEmpty())
        return std::nullopt;
    const std::optional<Cycle> cycle = cycleById(cycles, cycleId);
    if (!cycle)
        return std::nullopt;
    return cycle->label();
}

CycleSettings CycleSettings::fromJson(const Json& value)
{
    CycleSettings s;
    s.teamId = cycle_json::requiredText(value, "team_id");
    s.enabled = cycle_json::optionalBoolean(value, "enabled").value_or(s.enabled);
    s.durationWeeks = cycle_json::optionalInteger(value, "duration_weeks").value_or(s.durationWeeks);
    s.startWeekday = cycle_json::optionalInteger(value, "start_weekday").value_or(s.startWeekday);
    s.cooldownDays = cycle_json::optionalInteger(value, "cooldown_days").value_or(s.cooldownDays);
    s.upcomingCount = cycle_json::optionalInteger(value, "upcoming_count").value_or(s.upcomingCount);
    s.autoAddStarted = cycle_json::optionalBoolean(value, "auto_add_started").value_or(s.autoAddStarted);
    s.autoRollover = cycle_json::optionalBoolean(value, "auto_rollover").value_or(s.autoRollover);
    s.defaultEstimateHours = cycle_json::optionalNumber(value, "default_estimate_hours").value_or(s.defaultEstimateHours);
    s.timezone = cycle_json::optionalText(value, "timezone").value_or(s.timezone);
    return s;
}

Json CycleSettings::toJson() const
{
    Json out = Json::object();
    out["team_id"] = teamId;
    out["enabled"] = enabled;
    out["duration_weeks"] = durationWeeks;
    out["start_weekday"] = startWeekday;
    out["cooldown_days"] = cooldownDays;
    out["upcoming_count"] = upcomingCount;
    out["auto_add_started"] = autoAddStarted;
    out["auto_rollover"] = autoRollover;
    out["default_estimate_hours"] = defaultEstimateHours;
    out["timezone"] = timezone;
    return out;
}

CycleSettings CycleSettings::copyWith(const Changes& c) const
{
    CycleSettings next = *this;
    next.enabled = c.enabled.value_or(enabled);
    next.durationWeeks = c.durationWeeks.value_or(durationWeeks);
    next.startWeekday = c.startWeekday.value_or(startWeekday);
    next.cooldownDays = c.cooldownDays.value_or(cooldownDays);
    next.upcomingCount = c.upcomingCount.value_or(upcomingCount);
    next.autoAddStarted = c.autoAddStarted.value_or(autoAddStarted);
    next.autoRollover = c.autoRollover.value_or(autoRollover);
    next.defaultEstimateHours = c.defaultEstimateHours.value_or(defaultEstimateHours);
    return next;
}

CycleCloseResult CycleCloseResult::fromJson(const Json& value)
{
    CycleCloseResult r;
    r.closed = cycle_json::optionalBoolean(value, "closed").value_or(false);
    r.rolled = cycle_json::optionalInteger(value, "rolled").value_or(0);
    r.released = cycle_json::optionalInteger(value, "released").value_or(0);
    r.nextCycleId = cycle_json::optionalText(value, "next_cycle_id");
    return r;
}

CycleAssignResult CycleAssignResult::fromJson(const Json& value)
{
    CycleAssignResult r;
    r.moved = cycle_json::textList(value, "moved");
    r.failed = cycle_json::textList(value, "failed");
    r.cycleId = cycle_json::optionalText(value, "cycle_id");
    return r;
}

} // namespace tolvik
