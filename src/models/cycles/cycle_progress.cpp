#include "models/cycles/cycle_progress.h"

#include "models/cycles/cycle_json.h"
#include "models/tasks/records/task.h"
#include "utils/json/json.h"

#include <cmath>

namespace tolvik {

namespace {

// std::round takes halves away from zero.
double cycleProgressRoundTo(double value, double scale)
{
    return std::round(value * scale) / scale;
}

double cycleProgressEffort(const Task& task, double defaultEstimateHours)
{
    const std::optional<double>& estimate = task->estimatedHours;
    if (estimate && *estimate > 0)
        return *estimate;
    if (defaultEstimateHours > 0)
        return defaultEstimateHours;
    return 0;
}

void cycleProgressWrite(Json& out, const CycleProgress& p)
{
    out["scope_hours"] = p.scopeHours;
    out["started_hours"] = p.startedHours;
    out["completed_hours"] = p.completedHours;
    out["remaining_hours"] = p.remainingHours;
    out["scope_count"] = p.scopeCount;
    out["started_count"] = p.startedCount;
    out["completed_count"] = p.completedCount;
    out["awaiting_confirmation_count"] = p.awaitingConfirmationCount;
    out["percent_complete"] = p.percentComplete;
}

template <typename T, typename Read>
QList<T> cycleProgressObjects(const Json& value, std::string_view key, Read read)
{
    QList<T> out;
    const Json* list = cycle_json::field(value, key);
    if (!list)
        return out;
    if (!list->is_array())
        cycle_json::wrongKind(key, "a list");
    for (const Json& item : *list) {
        if (item.is_object())
            out.append(read(item));
    }
    return out;
}

} // namespace

CycleProgress CycleProgress::fromJson(const Json& value)
{
    CycleProgress p;
    p.scopeHours = cycle_json::optionalNumber(value, "scope_hours").value_or(0);
    p.startedHours = cycle_json::optionalNumber(value, "started_hours").value_or(0);
    p.completedHours = cycle_json::optionalNumber(value, "completed_hours").value_or(0);
    p.remainingHours = cycle_json::optionalNumber(value, "remaining_hours").value_or(0);
    p.scopeCount = cycle_json::optionalInteger(value, "scope_count").value_or(0);
    p.startedCount = cycle_json::optionalInteger(value, "started_count").value_or(0);
    p.completedCount = cycle_json::optionalInteger(value, "completed_count").value_or(0);
    p.awaitingConfirmationCount = cycle_json::optionalInteger(value, "awaiting_confirmation_count").value_or(0);
    p.percentComplete = cycle_json::optionalNumber(value, "percent_complete").value_or(0);
    return p;
}

Json CycleProgress::toJson() const
{
    Json out = Json::object();
    cycleProgressWrite(out, *this);
    return out;
}

CycleAssigneeProgress CycleAssigneeProgress::fromJson(const Json& value)
{
    CycleAssigneeProgress a;
    a.userId = cycle_json::optionalText(value, "user_id");
    a.userName = cycle_json::optionalText(value, "user_name").value_or(QStringLiteral("Unassigned"));
    a.progress = CycleProgress::fromJson(value);
    return a;
}

Json CycleAssigneeProgress::toJson() const
{
    Json out = Json::object();
    cycleProgressWrite(out, progress);
    out["user_id"] = cycle_json::textOrNull(userId);
    out["user_name"] = userName;
    return out;
}

CycleBurndownPoint CycleBurndownPoint::fromJson(const Json& value)
{
    CycleBurndownPoint p;
    p.date = cycle_json::requiredText(value, "date");
    p.idealRemainingHours = cycle_json::optionalNumber(value, "ideal_remaining_hours").value_or(0);
    p.scopeHours = cycle_json::optionalNumber(value, "scope_hours");
    p.startedHours = cycle_json::optionalNumber(value, "started_hours");
    p.completedHours = cycle_json::optionalNumber(value, "completed_hours");
    p.scopeCount = cycle_json::optionalInteger(value, "scope_count");
    p.completedCount = cycle_json::optionalInteger(value, "completed_count");
    return p;
}

Json CycleBurndownPoint::toJson() const
{
    Json out = Json::object();
    out["date"] = date;
    out["ideal_remaining_hours"] = idealRemainingHours;
    out["scope_hours"] = cycle_json::numberOrNull(scopeHours);
    out["started_hours"] = cycle_json::numberOrNull(startedHours);
    out["completed_hours"] = cycle_json::numberOrNull(completedHours);
    out["scope_count"] = cycle_json::integerOrNull(scopeCount);
    out["completed_count"] = cycle_json::integerOrNull(completedCount);
    return out;
}

CycleProgressReport CycleProgressReport::fromJson(const Json& value, Instant now)
{
    CycleProgressReport r;
    const Json* cycle = cycle_json::field(value, "cycle");
    if (!cycle)
        throw CycleFormatError("\"cycle\" is missing");
    r.cycle = Cycle::fromJson(*cycle, now);
    if (const Json* current = cycle_json::field(value, "current"))
        r.current = CycleProgress::fromJson(*current);
    r.series = cycleProgressObjects<CycleBurndownPoint>(value, "series", &CycleBurndownPoint::fromJson);
    r.byAssignee = cycleProgressObjects<CycleAssigneeProgress>(value, "by_assignee", &CycleAssigneeProgress::fromJson);
    return r;
}

Json CycleProgressReport::toJson() const
{
    Json out = Json::object();
    out["cycle"] = cycle.toJson();
    out["current"] = current.toJson();
    Json points = Json::array();
    for (const CycleBurndownPoint& p : series)
        points.push_back(p.toJson());
    out["series"] = std::move(points);
    Json assignees = Json::array();
    for (const CycleAssigneeProgress& a : byAssignee)
        assignees.push_back(a.toJson());
    out["by_assignee"] = std::move(assignees);
    return out;
}

CycleProgress computeCycleProgress(const QList<Task>& tasks, double defaultEstimateHours)
{
    double scope = 0;
    double started = 0;
    double completed = 0;
    CycleProgress p;
    for (const Task& task : tasks) {
        const TaskStatus status = task->status;
        if (status == TaskStatus::cancelled)
            continue;
        const double effort = cycleProgressEffort(task, defaultEstimateHours);
        if (status == TaskStatus::done) {
            ++p.completedCount;
            completed += effort;
            if (task->confirmationState == QLatin1String("pending"))
                ++p.awaitingConfirmationCount;
        } else if (status == TaskStatus::inProgress || status == TaskStatus::testing) {
            ++p.startedCount;
            started += effort;
        }
        ++p.scopeCount;
        scope += effort;
    }
    if (scope > 0)
        p.percentComplete = std::round(completed / scope * 1000) / 10;
    else if (p.scopeCount > 0)
        p.percentComplete = std::round(double(p.completedCount) / double(p.scopeCount) * 1000) / 10;
    p.scopeHours = cycleProgressRoundTo(scope, 100);
    p.startedHours = cycleProgressRoundTo(started, 100);
    p.completedHours = cycleProgressRoundTo(completed, 100);
    p.remainingHours = cycleProgressRoundTo(scope - completed, 100);
    return p;
}

QString cycleHoursText(double hours)
{
    const double tenths = std::round(hours * 10);
    const double rounded = tenths / 10;
    if (std::fmod(tenths, 10) == 0)
        return QString::number(qint64(rounded)) + QLatin1Char('h');
    return QString::number(rounded, 'f', 1) + QLatin1Char('h');
}

QString cyclePercentText(double percent)
{
    return QString::number(qint64(std::round(percent))) + QLatin1Char('%');
}

CycleProgressCaption cycleProgressCaption(const CycleProgress& p)
{
    CycleProgressCaption caption;
    caption.counts = QString::number(p.completedCount) + QStringLiteral(" of ") + QString::number(p.scopeCount)
                     + QStringLiteral(" quests");
    if (p.scopeHours > 0)
        caption.counts += QStringLiteral(" · ") + cycleHoursText(p.completedHours) + QStringLiteral(" of ")
                          + cycleHoursText(p.scopeHours);
    if (p.awaitingConfirmationCount > 0)
        caption.awaiting = QStringLiteral(" · ") + QString::number(p.awaitingConfirmationCount)
                           + QStringLiteral(" awaiting confirmation");
    return caption;
}

} // namespace tolvik
