// A team's cycles under "/api/v1/cycles" (every answer {"data": ...}; members only, else 403):
//   GET    /?team_id=                 the team's cycles by start; with settings stored and on, laid out
//                                     first: numbered cycles from the start weekday, each `duration_weeks`
//                                     long, `cooldown_days` apart, `upcoming_count` of them still to come
//   POST   /  {"team_id"}             the next cycle (next number, after the last one) -> 201
//   PATCH  /{id}  {"name"}            renames (a blank name clears it)
//   POST   /{id}/close                completes it and rolls its unfinished tasks on to the next cycle
//                                     (made when there is none) -> {"closed", "rolled", "released",
//                                     "next_cycle_id"}
//   GET    /{id}/progress             {"cycle", "current", "series" (one point a day, the ideal line
//                                     throughout, figures up to today), "by_assignee"}
//   GET    /settings?team_id=         the team's settings (defaults when none were saved)
//   PUT    /settings?team_id=         owners and admins: saves the eight values
//   POST   /{id}/tasks  {"task_ids"}  moves the tasks the caller sees into the cycle
//   DELETE /{id}/tasks/{task}         takes the task out of the cycle
// A move sets or clears the task's "cycle_id" and publishes "tasks.changed" as task writes do.
// Every other write (a new cycle, a rename, a close, the settings) publishes "cycles.changed"
// {"team_id", "cycle_id" (null for the settings), "action" ("created", "renamed", "closed",
// "settings"), "actor_id"} to each member of the team, so their other clients read the cycles again.
// Cycles and settings are kept in the store's meta table.
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace tolvik::devbackend {

namespace {

constexpr qint64 kCycleRoutesDayMicros = 86'400'000'000LL;

QString cycleRoutesListKey(const QString& teamId)
{
    return QStringLiteral("cycles:") + teamId;
}

QString cycleRoutesSettingsKey(const QString& teamId)
{
    return QStringLiteral("cycle_settings:") + teamId;
}

qint64 cycleRoutesMicros(const Json& row, const char* key)
{
    return microsFromIso(jsonString(row, key)).value_or(0);
}

double cycleRoutesNumber(const Json& row, const char* key, double fallback)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_number() ? it->get<double>() : fallback;
}

double cycleRoutesRound(double value)
{
    return std::round(value * 100) / 100;
}

Json cycleRoutesSettings(Store& store, const QString& teamId)
{
    Json settings{{"team_id", toStd(teamId)}, {"enabled", true}, {"duration_weeks", 2}, {"start_weekday", 1},
                  {"cooldown_days", 0}, {"upcoming_count", 2}, {"auto_add_started", true}, {"auto_rollover", true},
                  {"default_estimate_hours", 1.0}, {"timezone", "UTC"}};
    const Json stored = store.metaJson(cycleRoutesSettingsKey(teamId), Json());
    if (stored.is_object()) {
        for (const auto& [key, value] : stored.items())
            settings[key] = value;
    }
    return settings;
}

Json cycleRoutesList(Store& store, const QString& teamId)
{
    Json list = store.metaJson(cycleRoutesListKey(teamId), Json::array());
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return cycleRoutesMicros(a, "starts_at") < cycleRoutesMicros(b, "starts_at");
    });
    return list;
}

void cycleRoutesSave(Store& store, const QString& teamId, const Json& list)
{
    store.setMetaJson(cycleRoutesListKey(teamId), list);
    Json index = store.metaJson(QStringLiteral("cycle_teams"), Json::object());
    for (const Json& cycle : list)
        index[toStd(jsonString(cycle, "id"))] = toStd(teamId);
    store.setMetaJson(QStringLiteral("cycle_teams"), index);
}

QString cycleRoutesTeamOf(Store& store, const QString& cycleId)
{
    const Json index = store.metaJson(QStringLiteral("cycle_teams"), Json::object());
    const auto team = index.find(toStd(cycleId));
    return team != index.end() && team->is_string() ? fromStd(team->get<std::string>()) : QString();
}

// The stored status when one was set, else the dates' as seen now.
QString cycleRoutesStatus(const Json& row, qint64 now)
{
    if (hasString(row, "status"))
        return jsonString(row, "status");
    if (hasString(row, "completed_at"))
        return QStringLiteral("completed");
    if (now < cycleRoutesMicros(row, "starts_at"))
        return QStringLiteral("upcoming");
    if (now < cycleRoutesMicros(row, "ends_at"))
        return QStringLiteral("active");
    return QStringLiteral("cooldown");
}

QList<Json> cycleRoutesTasks(Store& store, const QString& cycleId)
{
    QList<Json> rows;
    for (const TaskRecord& task : store.tasks()) {
        const auto deleted = task.row.find("deleted_at");
        if (deleted != task.row.end() && !deleted->is_null())
            continue;
        if (jsonString(task.row, "cycle_id") == cycleId)
            rows.append(task.row);
    }
    return rows;
}

// The cycle's tasks that `viewerId` may read: a cycle's counts and progress never tell of the others.
QList<Json> cycleRoutesTasksSeenBy(Store& store, const QString& cycleId, const QString& viewerId)
{
    QList<Json> rows = cycleRoutesTasks(store, cycleId);
    rows.removeIf([&](const Json& row) { return !standInCanSeeTask(store, jsonString(row, "id"), viewerId); });
    return rows;
}

Json cycleRoutesAnswer(Store& store, const Json& row, const QString& viewerId)
{
    Json out = row;
    out["status"] = toStd(cycleRoutesStatus(row, nowMicros()));
    out["task_count"] = qint64(cycleRoutesTasksSeenBy(store, jsonString(row, "id"), viewerId).size());
    for (const char* key : {"name", "description", "completed_at"}) {
        if (!out.contains(key))
            out[key] = nullptr;
    }
    return out;
}

qint64 cycleRoutesNextNumber(const Json& list)
{
    qint64 number = 0;
    for (const Json& cycle : list) {
        if (cycle.contains("number") && cycle["number"].is_number_integer())
            number = std::max(number, cycle["number"].get<qint64>());
    }
    return number + 1;
}

// Where the next cycle starts: after the last one and its cooldown, else on the start weekday of
// this week (UTC midnight).
qint64 cycleRoutesNextStart(const Json& list, const Json& settings, qint64 now)
{
    const qint64 cooldown = qint64(cycleRoutesNumber(settings, "cooldown_days", 0)) * kCycleRoutesDayMicros;
    if (!list.empty())
        return cycleRoutesMicros(list.back(), "ends_at") + cooldown;
    const qint64 day = now / kCycleRoutesDayMicros;
    const qint64 weekday = (day + 3) % 7 + 1; // 1970-01-01 was a Thursday
    const qint64 wanted = std::clamp<qint64>(qint64(cycleRoutesNumber(settings, "start_weekday", 1)), 1, 7);
    return (day - (weekday - wanted + 7) % 7) * kCycleRoutesDayMicros;
}

Json cycleRoutesAppend(Json& list, const QString& teamId, const Json& settings, qint64 startsAt)
{
    const qint64 weeks = std::max<qint64>(1, qint64(cycleRoutesNumber(settings, "duration_weeks", 2)));
    Json cycle{{"id", toStd(newUuid())},
               {"team_id", toStd(teamId)},
               {"number", cycleRoutesNextNumber(list)},
               {"starts_at", toStd(isoFromMicros(startsAt))},
               {"ends_at", toStd(isoFromMicros(startsAt + weeks * 7 * kCycleRoutesDayMicros))}};
    list.push_back(cycle);
    return cycle;
}

// With settings saved and on: cycles up to now, and `upcoming_count` still to come.
void cycleRoutesLayOut(Store& store, const QString& teamId)
{
    const Json stored = store.metaJson(cycleRoutesSettingsKey(teamId), Json());
    if (!stored.is_object())
        return;
    const Json settings = cycleRoutesSettings(store, teamId);
    if (!settings.value("enabled", false))
        return;
    const qint64 now = nowMicros();
    Json list = cycleRoutesList(store, teamId);
    const qint64 upcoming = std::clamp<qint64>(qint64(cycleRoutesNumber(settings, "upcoming_count", 2)), 0, 10);
    bool changed = false;
    while (list.empty() || cycleRoutesMicros(list.back(), "ends_at") <= now) {
        cycleRoutesAppend(list, teamId, settings, cycleRoutesNextStart(list, settings, now));
        changed = true;
    }
    const auto ahead = [&list, now] {
        return std::count_if(list.begin(), list.end(),
                             [now](const Json& c) { return cycleRoutesMicros(c, "starts_at") > now; });
    };
    while (ahead() < upcoming) {
        cycleRoutesAppend(list, teamId, settings, cycleRoutesNextStart(list, settings, now));
        changed = true;
    }
    if (changed)
        cycleRoutesSave(store, teamId, list);
}

std::optional<HttpResponse> cycleRoutesRefuseTeam(Store& store, const QString& teamId, const QString& userId)
{
    if (teamId.isEmpty())
        return HttpResponse::detailText(422, QStringLiteral("team_id is required"));
    if (!store.isTeamMember(teamId, userId))
        return HttpResponse::detailText(403, QStringLiteral("Not a member of this team"));
    return std::nullopt;
}

bool cycleRoutesIsAdmin(Store& store, const QString& teamId, const QString& userId)
{
    for (const auto& [member, role] : store.teamMembers(teamId)) {
        if (member == userId && (role == QLatin1String("owner") || role == QLatin1String("admin")))
            return true;
    }
    return false;
}

HttpResponse cycleRoutesNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Cycle not found"));
}

// The progress figures of some tasks, as the client computes them.
Json cycleRoutesProgress(const QList<Json>& tasks, double defaultEstimate)
{
    double scope = 0;
    double started = 0;
    double completed = 0;
    qint64 scopeCount = 0;
    qint64 startedCount = 0;
    qint64 completedCount = 0;
    qint64 awaiting = 0;
    for (const Json& task : tasks) {
        const QString status = jsonString(task, "status");
        if (status == QLatin1String("cancelled"))
            continue;
        const double estimate = cycleRoutesNumber(task, "estimated_hours", 0);
        const double effort = estimate > 0 ? estimate : std::max(0.0, defaultEstimate);
        if (status == QLatin1String("done")) {
            ++completedCount;
            completed += effort;
            if (jsonString(task, "confirmation_state") == QLatin1String("pending"))
                ++awaiting;
        } else if (status == QLatin1String("in_progress") || status == QLatin1String("testing")) {
            ++startedCount;
            started += effort;
        }
        ++scopeCount;
        scope += effort;
    }
    double percent = 0;
    if (scope > 0)
        percent = std::round(completed / scope * 1000) / 10;
    else if (scopeCount > 0)
        percent = std::round(double(completedCount) / double(scopeCount) * 1000) / 10;
    return Json{{"scope_hours", cycleRoutesRound(scope)},
                {"started_hours", cycleRoutesRound(started)},
                {"completed_hours", cycleRoutesRound(completed)},
                {"remaining_hours", cycleRoutesRound(scope - completed)},
                {"scope_count", scopeCount},
                {"started_count", startedCount},
                {"completed_count", completedCount},
                {"awaiting_confirmation_count", awaiting},
                {"percent_complete", percent}};
}

// One point a day from the start to the end: the ideal line from the scope down to 0, and for days
// up to today the tasks that existed by the day's end (done by then when last changed by then).
Json cycleRoutesSeries(const Json& cycle, const QList<Json>& tasks, double defaultEstimate)
{
    const qint64 start = cycleRoutesMicros(cycle, "starts_at");
    const qint64 end = cycleRoutesMicros(cycle, "ends_at");
    const qint64 days = std::clamp<qint64>((end - start + kCycleRoutesDayMicros - 1) / kCycleRoutesDayMicros, 1, 120);
    const double scope = cycleRoutesProgress(tasks, defaultEstimate)["scope_hours"].get<double>();
    const qint64 now = nowMicros();
    Json series = Json::array();
    for (qint64 i = 0; i <= days; ++i) {
        const qint64 dayStart = start + i * kCycleRoutesDayMicros;
        const qint64 dayEnd = dayStart + kCycleRoutesDayMicros;
        const QString date =
            QDateTime::fromMSecsSinceEpoch(dayStart / 1000, Qt::UTC).date().toString(Qt::ISODate);
        Json point{{"date", toStd(date)}, {"ideal_remaining_hours", cycleRoutesRound(scope * double(days - i) / double(days))}};
        if (dayStart <= now) {
            QList<Json> existing;
            for (Json task : tasks) {
                if (cycleRoutesMicros(task, "created_at") >= dayEnd)
                    continue;
                if (jsonString(task, "status") == QLatin1String("done") && cycleRoutesMicros(task, "updated_at") >= dayEnd)
                    task["status"] = "in_progress";
                existing.append(std::move(task));
            }
            const Json figures = cycleRoutesProgress(existing, defaultEstimate);
            for (const char* key : {"scope_hours", "started_hours", "completed_hours", "scope_count", "completed_count"})
                point[key] = figures[key];
        } else {
            for (const char* key : {"scope_hours", "started_hours", "completed_hours", "scope_count", "completed_count"})
                point[key] = nullptr;
        }
        series.push_back(std::move(point));
    }
    return series;
}

Json cycleRoutesByAssignee(ApiContext& context, const QList<Json>& tasks, double defaultEstimate)
{
    QStringList order;
    QHash<QString, QList<Json>> byPerson;
    for (const Json& task : tasks) {
        QStringList people;
        const auto assignments = task.find("task_assignments");
        if (assignments != task.end() && assignments->is_array()) {
            for (const Json& a : *assignments) {
                const QString id = a.is_object() ? jsonString(a, "actor_id") : QString();
                if (!id.isEmpty() && !people.contains(id))
                    people.append(id);
            }
        }
        if (people.isEmpty())
            people.append(QString());
        for (const QString& id : people) {
            if (!byPerson.contains(id))
                order.append(id);
            byPerson[id].append(task);
        }
    }
    Json rows = Json::array();
    for (const QString& id : order) {
        Json row = cycleRoutesProgress(byPerson.value(id), defaultEstimate);
        row["user_id"] = id.isEmpty() ? Json() : Json(toStd(id));
        row["user_name"] = id.isEmpty() ? Json("Unassigned") : Json(toStd(context.chat.displayName(id)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Sets the task's cycle and tells those who see it; false for a task the caller may not change.
bool cycleRoutesSetTaskCycle(ApiContext& context, const QString& taskId, const Json& cycleId, const QString& actorId)
{
    if (!standInCanWriteTask(context.store, taskId, actorId))
        return false;
    std::optional<Json> before = standInTaskRow(context.store, taskId);
    if (!before)
        return false;
    Json row = *before;
    row["cycle_id"] = cycleId;
    row["updated_at"] = toStd(isoFromMicros(nowMicros()));
    const Json after = standInPutTask(context.store, row);
    standInPublishTaskChange(context, before, after, QStringLiteral("updated"), actorId);
    return true;
}

HttpResponse cycleRoutesData(int status, Json data)
{
    return HttpResponse::json(status, Json{{"data", std::move(data)}});
}

} // namespace

void standInPutCycle(Store& store, const Json& cycle)
{
    const QString teamId = jsonString(cycle, "team_id");
    Json list = cycleRoutesList(store, teamId);
    Json row = cycle;
    // A seeded cycle gets what every stored cycle has: a number and dates that fit its status.
    if (!row.contains("number"))
        row["number"] = cycleRoutesNextNumber(list);
    if (!hasString(row, "starts_at") || !hasString(row, "ends_at")) {
        const qint64 now = nowMicros();
        const QString status = jsonString(row, "status");
        qint64 start = now - kCycleRoutesDayMicros;
        if (status == QLatin1String("upcoming"))
            start = now + 14 * kCycleRoutesDayMicros;
        else if (status == QLatin1String("completed") || status == QLatin1String("cooldown"))
            start = now - 15 * kCycleRoutesDayMicros;
        row["starts_at"] = toStd(isoFromMicros(start));
        row["ends_at"] = toStd(isoFromMicros(start + 14 * kCycleRoutesDayMicros));
    }
    Json kept = Json::array();
    for (const Json& known : list) {
        if (jsonString(known, "id") != jsonString(row, "id"))
            kept.push_back(known);
    }
    kept.push_back(row);
    cycleRoutesSave(store, teamId, kept);
}

void standInSetCyclesEnabled(Store& store, const QString& teamId, bool enabled)
{
    Json settings = store.metaJson(cycleRoutesSettingsKey(teamId), Json::object());
    if (!settings.is_object())
        settings = Json::object();
    settings["enabled"] = enabled;
    store.setMetaJson(cycleRoutesSettingsKey(teamId), settings);
}

void standInSeedCycles(Store& store, const QString& teamId, const QStringList& activeTaskIds)
{
    store.setMetaJson(cycleRoutesSettingsKey(teamId), Json{{"enabled", true}, {"upcoming_count", 1}});
    const qint64 now = nowMicros();
    const qint64 start = (now / kCycleRoutesDayMicros - 3) * kCycleRoutesDayMicros;
    const qint64 length = 14 * kCycleRoutesDayMicros;
    Json list = Json::array();
    list.push_back(Json{{"id", "demo-cycle-1"}, {"team_id", toStd(teamId)}, {"number", 1}, {"name", "Groundwork"},
                        {"starts_at", toStd(isoFromMicros(start - length))}, {"ends_at", toStd(isoFromMicros(start))},
                        {"completed_at", toStd(isoFromMicros(start))}});
    list.push_back(Json{{"id", "demo-cycle-2"}, {"team_id", toStd(teamId)}, {"number", 2},
                        {"starts_at", toStd(isoFromMicros(start))}, {"ends_at", toStd(isoFromMicros(start + length))}});
    list.push_back(Json{{"id", "demo-cycle-3"}, {"team_id", toStd(teamId)}, {"number", 3}, {"name", "Polish"},
                        {"starts_at", toStd(isoFromMicros(start + length))},
                        {"ends_at", toStd(isoFromMicros(start + 2 * length))}});
    cycleRoutesSave(store, teamId, list);
    for (const QString& taskId : activeTaskIds) {
        if (std::optional<Json> row = standInTaskRow(store, taskId)) {
            (*row)["cycle_id"] = "demo-cycle-2";
            standInPutTask(store, *row);
        }
    }
}

namespace {

void cycleRoutesTell(ApiContext& context, const QString& teamId, const QString& cycleId, const char* action,
                     const QString& actorId)
{
    const Json data{{"team_id", toStd(teamId)},
                    {"cycle_id", cycleId.isEmpty() ? Json() : Json(toStd(cycleId))},
                    {"action", action},
                    {"actor_id", toStd(actorId)}};
    for (const auto& member : context.store.teamMembers(teamId))
        context.hub.publishInbox(member.first, QStringLiteral("cycles.changed"), QStringLiteral("cycles"), data);
}

} // namespace

void registerCycleRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/cycles/"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = cycleRoutesRefuseTeam(store, teamId, user.userId))
            return *refusal;
        cycleRoutesLayOut(store, teamId);
        Json rows = Json::array();
        for (const Json& cycle : cycleRoutesList(store, teamId))
            rows.push_back(cycleRoutesAnswer(store, cycle, user.userId));
        return cycleRoutesData(200, std::move(rows));
    }));

    router.add("POST", QStringLiteral("/api/v1/cycles/"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (auto refused = cycleRoutesRefuseTeam(store, teamId, user.userId))
            return *refused;
        const Json settings = cycleRoutesSettings(store, teamId);
        Json list = cycleRoutesList(store, teamId);
        const Json cycle = cycleRoutesAppend(list, teamId, settings, cycleRoutesNextStart(list, settings, nowMicros()));
        cycleRoutesSave(store, teamId, list);
        cycleRoutesTell(context, teamId, jsonString(cycle, "id"), "created", user.userId);
        return cycleRoutesData(201, cycleRoutesAnswer(store, cycle, user.userId));
    }));

    router.add("GET", QStringLiteral("/api/v1/cycles/settings"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = cycleRoutesRefuseTeam(store, teamId, user.userId))
            return *refusal;
        return cycleRoutesData(200, cycleRoutesSettings(store, teamId));
    }));

    router.add("PUT", QStringLiteral("/api/v1/cycles/settings"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = cycleRoutesRefuseTeam(store, teamId, user.userId))
            return *refusal;
        if (!cycleRoutesIsAdmin(store, teamId, user.userId))
            return HttpResponse::json(403, Json{{"error", {{"code", "cycle_settings_forbidden"},
                                                           {"message", "Only owners and admins can change cycles"}}}});
        HttpResponse refused;
        const std::optional<RequestBody> body = requestObject(request, &refused);
        if (!body)
            return refused;
        struct Range
        {
            const char* key;
            double low;
            double high;
        };
        for (const Range& range : {Range{"duration_weeks", 1, 8}, Range{"start_weekday", 1, 7},
                                   Range{"cooldown_days", 0, 14}, Range{"upcoming_count", 0, 10},
                                   Range{"default_estimate_hours", 0, 1000}}) {
            const auto it = body->find(range.key);
            if (it == body->end())
                continue;
            if (!it->is_number() || it->get<double>() < range.low || it->get<double>() > range.high)
                return HttpResponse::json(422, Json{{"error", {{"code", "cycle_settings_invalid"},
                                                               {"message", std::string(range.key) + " is out of range"}}}});
        }
        Json stored = store.metaJson(cycleRoutesSettingsKey(teamId), Json::object());
        if (!stored.is_object())
            stored = Json::object();
        for (const char* key : {"enabled", "duration_weeks", "start_weekday", "cooldown_days", "upcoming_count",
                                "auto_add_started", "auto_rollover", "default_estimate_hours"}) {
            if (body->contains(key))
                stored[key] = (*body)[key];
        }
        store.setMetaJson(cycleRoutesSettingsKey(teamId), stored);
        cycleRoutesTell(context, teamId, QString(), "settings", user.userId);
        return cycleRoutesData(200, cycleRoutesSettings(store, teamId));
    }));

    router.add("PATCH", QStringLiteral("/api/v1/cycles/{id}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString cycleId = request.params.value(QStringLiteral("id"));
        const QString teamId = cycleRoutesTeamOf(store, cycleId);
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return cycleRoutesNotFound();
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto name = body->find("name");
        if (name == body->end() || !(name->is_string() || name->is_null()))
            return HttpResponse::json(422, Json{{"error", {{"code", "cycle_name_invalid"}, {"message", "name must be a text"}}}});
        Json list = cycleRoutesList(store, teamId);
        Json renamed;
        for (Json& cycle : list) {
            if (jsonString(cycle, "id") != cycleId)
                continue;
            const QString text = name->is_string() ? fromStd(name->get<std::string>()).trimmed() : QString();
            cycle["name"] = text.isEmpty() ? Json() : Json(toStd(text));
            renamed = cycle;
        }
        cycleRoutesSave(store, teamId, list);
        cycleRoutesTell(context, teamId, cycleId, "renamed", user.userId);
        return cycleRoutesData(200, cycleRoutesAnswer(store, renamed, user.userId));
    }));

    router.add("POST", QStringLiteral("/api/v1/cycles/{id}/close"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString cycleId = request.params.value(QStringLiteral("id"));
        const QString teamId = cycleRoutesTeamOf(store, cycleId);
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return cycleRoutesNotFound();
        const Json settings = cycleRoutesSettings(store, teamId);
        Json list = cycleRoutesList(store, teamId);
        qint64 closedEnd = 0;
        for (Json& cycle : list) {
            if (jsonString(cycle, "id") != cycleId)
                continue;
            if (hasString(cycle, "completed_at") || jsonString(cycle, "status") == QLatin1String("completed"))
                return HttpResponse::json(409, Json{{"error", {{"code", "cycle_already_closed"},
                                                               {"message", "This cycle is already closed"}}}});
            cycle["completed_at"] = toStd(isoFromMicros(nowMicros()));
            cycle.erase("status");
            closedEnd = cycleRoutesMicros(cycle, "ends_at");
        }
        QString nextId;
        for (const Json& cycle : list) {
            if (jsonString(cycle, "id") != cycleId && !hasString(cycle, "completed_at")
                && cycleRoutesMicros(cycle, "starts_at") >= closedEnd) {
                nextId = jsonString(cycle, "id");
                break;
            }
        }
        QList<Json> unfinished;
        for (const Json& task : cycleRoutesTasks(store, cycleId)) {
            const QString status = jsonString(task, "status");
            if (status != QLatin1String("done") && status != QLatin1String("cancelled"))
                unfinished.append(task);
        }
        const bool rollover = settings.value("auto_rollover", true);
        if (rollover && !unfinished.isEmpty() && nextId.isEmpty())
            nextId = jsonString(cycleRoutesAppend(list, teamId, settings, cycleRoutesNextStart(list, settings, nowMicros())), "id");
        cycleRoutesSave(store, teamId, list);
        cycleRoutesTell(context, teamId, cycleId, "closed", user.userId);
        qint64 rolled = 0;
        if (rollover) {
            for (const Json& task : unfinished) {
                if (cycleRoutesSetTaskCycle(context, jsonString(task, "id"), Json(toStd(nextId)), user.userId))
                    ++rolled;
            }
        }
        return cycleRoutesData(200, Json{{"closed", true}, {"rolled", rolled}, {"released", 0},
                                         {"next_cycle_id", nextId.isEmpty() ? Json() : Json(toStd(nextId))}});
    }));

    router.add("GET", QStringLiteral("/api/v1/cycles/{id}/progress"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString cycleId = request.params.value(QStringLiteral("id"));
        const QString teamId = cycleRoutesTeamOf(store, cycleId);
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return cycleRoutesNotFound();
        Json cycle;
        for (const Json& known : cycleRoutesList(store, teamId)) {
            if (jsonString(known, "id") == cycleId)
                cycle = known;
        }
        const double estimate = cycleRoutesNumber(cycleRoutesSettings(store, teamId), "default_estimate_hours", 1.0);
        const QList<Json> tasks = cycleRoutesTasksSeenBy(store, cycleId, user.userId);
        return cycleRoutesData(200, Json{{"cycle", cycleRoutesAnswer(store, cycle, user.userId)},
                                         {"current", cycleRoutesProgress(tasks, estimate)},
                                         {"series", cycleRoutesSeries(cycle, tasks, estimate)},
                                         {"by_assignee", cycleRoutesByAssignee(context, tasks, estimate)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/cycles/{id}/tasks"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString cycleId = request.params.value(QStringLiteral("id"));
        const QString teamId = cycleRoutesTeamOf(store, cycleId);
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return cycleRoutesNotFound();
        const auto ids = body->find("task_ids");
        if (ids == body->end() || !ids->is_array())
            return HttpResponse::detailText(422, QStringLiteral("task_ids must be a list"));
        Json moved = Json::array();
        Json failed = Json::array();
        for (const Json& id : *ids) {
            if (!id.is_string())
                continue;
            if (cycleRoutesSetTaskCycle(context, fromStd(id.get<std::string>()), Json(toStd(cycleId)), user.userId))
                moved.push_back(id);
            else
                failed.push_back(id);
        }
        return cycleRoutesData(200, Json{{"moved", moved}, {"failed", failed}, {"cycle_id", toStd(cycleId)}});
    }));

    router.add("DELETE", QStringLiteral("/api/v1/cycles/{id}/tasks/{task}"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        const QString cycleId = request.params.value(QStringLiteral("id"));
        const QString teamId = cycleRoutesTeamOf(store, cycleId);
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return cycleRoutesNotFound();
        const QString taskId = request.params.value(QStringLiteral("task"));
        const std::optional<Json> row = standInTaskRow(store, taskId);
        Json moved = Json::array();
        Json failed = Json::array();
        if (row && jsonString(*row, "cycle_id") != cycleId)
            moved.push_back(toStd(taskId)); // not in the cycle: nothing to take out
        else if (row && cycleRoutesSetTaskCycle(context, taskId, Json(), user.userId))
            moved.push_back(toStd(taskId));
        else
            failed.push_back(toStd(taskId));
        return cycleRoutesData(200, Json{{"moved", moved}, {"failed", failed}, {"cycle_id", nullptr}});
    }));
}

} // namespace tolvik::devbackend
