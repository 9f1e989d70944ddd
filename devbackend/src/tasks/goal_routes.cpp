// Goals, strategies, milestones and projects: task rows with a "planning_role", under "/api/v1":
//   GET   /goals                 team members only: "team_id", "roles" (repeated), "horizon", "period_start",
//                                "period_end" (overlapping the goal's start and due days), "group_id" ("company":
//                                no group), "stage" (the lifecycle stage), "reviewable_by_me", "proposed_by_me",
//                                "parent_ids" (repeated), "limit" (1..100), "cursor" -> {"items", "next_cursor",
//                                "truncated" (more than 500 matched), "group_counts" (first page: per group
//                                over the same filters without the group)}
//   GET   /goals/{id}            {"goal", "children" (a page of "limit" 1..100 with "cursor"), "next_cursor",
//                                "strategies", "milestones", "feeders", "projects", "reviewers", "can_review"};
//                                404 for a deleted goal, another's draft or one the caller does not see;
//                                children, "progress", "blocked_count" and "parents" are of the rows
//                                the caller may read (a task's read rule, its share grants included)
//   POST  /goals                 {"title", "idempotency_key", "team_id", "draft", "horizon", "start_date",
//                                "due_date", "group_ids"} -> 201 {"task"}; a repeated key answers the first goal
//   PATCH /goals/{id}            "due_date" (null clears), "group_ids" -> {"task"}
//   POST  /goals/{id}/publish    a draft: to review ("proposal": true) when its groups name reviewers other
//                                than the caller, else active -> {"task", "proposal"}
//   POST  /goals/{id}/review     a reviewer of a proposal: "approve" (active), "changes" (back to a draft),
//                                "decline" (declined)
//   POST  /goals/{id}/metric     {"current": number}: the metric's reading (422 without a metric)
//   POST  /strategies/{id}/decisions {"decision", "reason"}; /results {"result", "evidence", "interpretation"};
//   GET   /strategies/{id}/history   newest first, "limit" (1..20), "cursor" -> {"items", "next_cursor"}
// Groups of a team live in the meta table ("goal_groups:<team>": [{"id", "name", "kind", "reviewer_ids"}]), a
// strategy's history under "strategy_history:<id>". Every write publishes "tasks.changed" as task writes do;
// a write needs the right to change the goal's task (403 for one the caller only reads).
#include "goal_routes.h"

#include "goal_rows.h"

#include "api_context.h"
#include "dashboard/attention_routes.h"
#include "documents/share_reach.h"
#include "json_util.h"
#include "store.h"
#include "task_routes.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tolvik::devbackend {

namespace {

constexpr int kGoalRoutesMatchCap = 500;

const QStringList& goalRoutesRoles()
{
    static const QStringList roles{QStringLiteral("goal"), QStringLiteral("strategy"), QStringLiteral("milestone"),
                                   QStringLiteral("project")};
    return roles;
}

QStringList goalRoutesTexts(const Json& row, const char* key)
{
    QStringList out;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_array())
        return out;
    for (const Json& item : *it) {
        if (item.is_string())
            out.append(fromStd(item.get<std::string>()));
    }
    return out;
}

QStringList goalRoutesQueryList(const HttpRequest& request, const QString& key)
{
    QStringList out;
    const QUrlQuery query(request.query);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == key && !value.isEmpty())
            out.append(value);
    }
    return out;
}

bool goalRoutesIsGoal(const Json& row)
{
    return goalRoutesRoles().contains(jsonString(row, "planning_role"))
           && !(row.contains("deleted_at") && row["deleted_at"].is_string());
}

// Who may read a goal is who may read its task; until published, a draft goal is moreover kept to
// its creator and the people they share it with.
bool goalRoutesCanSee(Store& store, const Json& row, const QString& userId)
{
    if (!goalRoutesIsGoal(row))
        return false;
    const QString id = jsonString(row, "id");
    if (row.value("draft", false) == true && jsonString(row, "created_by") != userId
        && standInHeldGrant(store, QStringLiteral("task"), id, userId).isEmpty())
        return false;
    return standInCanSeeTask(store, id, userId);
}

QString goalRoutesStage(const Json& row)
{
    const QString group = goalRoutesLifecycleGroup(jsonString(row, "planning_role"));
    const auto it = row.find("stages");
    if (group.isEmpty() || it == row.end() || !it->is_array())
        return {};
    for (const Json& place : *it) {
        if (place.is_object() && jsonString(place, "group_key") == group)
            return jsonString(place, "stage");
    }
    return {};
}

QStringList goalRoutesGroupIds(const Json& row)
{
    QStringList out;
    if (row.contains("groups") && row["groups"].is_array()) {
        for (const Json& group : row["groups"]) {
            if (group.is_object() && hasString(group, "id"))
                out.append(jsonString(group, "id"));
        }
    }
    return out;
}

// The reviewers its groups name, without `except`.
QStringList goalRoutesReviewers(Store& store, const Json& row, const QString& except)
{
    const QStringList ids = goalRoutesGroupIds(row);
    QStringList out;
    for (const Json& group : goalRoutesGroups(store, jsonString(row, "team_id"))) {
        if (!ids.contains(jsonString(group, "id")))
            continue;
        for (const QString& reviewer : goalRoutesTexts(group, "reviewer_ids")) {
            if (reviewer != except && !out.contains(reviewer))
                out.append(reviewer);
        }
    }
    return out;
}

QString goalRoutesUserName(Store& store, const QString& userId)
{
    const std::optional<UserRecord> user = store.userById(userId);
    if (!user)
        return userId;
    for (const char* key : {"full_name", "name"}) {
        if (hasString(user->metadata, key))
            return jsonString(user->metadata, key);
    }
    return user->email;
}

// The rows under the goal that `viewerId` may read; a goal's children, counts and progress never
// tell of the others.
QList<Json> goalRoutesChildrenOf(Store& store, const QString& parentId, const QString& viewerId)
{
    QList<Json> out;
    for (const TaskRecord& task : store.tasks()) {
        if (task.row.contains("deleted_at") && task.row["deleted_at"].is_string())
            continue;
        if (goalRoutesTexts(task.row, "parent_ids").contains(parentId)
            && standInCanSeeTask(store, jsonString(task.row, "id"), viewerId))
            out.append(task.row);
    }
    return out;
}

Json goalRoutesProgress(Store& store, const QString& goalId, const QString& viewerId)
{
    qint64 total = 0;
    qint64 done = 0;
    qint64 dropped = 0;
    for (const Json& child : goalRoutesChildrenOf(store, goalId, viewerId)) {
        if (goalRoutesRoles().contains(jsonString(child, "planning_role")))
            continue;
        ++total;
        const QString status = jsonString(child, "status");
        if (status == QLatin1String("done"))
            ++done;
        else if (status == QLatin1String("cancelled"))
            ++dropped;
    }
    Json progress{{"total", total}, {"done", done}, {"dropped", dropped}, {"open", total - done - dropped}};
    const qint64 counted = total - dropped;
    progress["percent"] = counted > 0 ? Json(std::llround(100.0 * double(done) / double(counted))) : Json();
    return progress;
}

// The goal as the goal routes answer it to `viewerId`.
Json goalRoutesWire(Store& store, const Json& row, const QString& viewerId)
{
    Json out = standInTaskWire(store, row, viewerId);
    out.erase("reviewer_ids");
    out["progress"] = goalRoutesProgress(store, jsonString(row, "id"), viewerId);
    qint64 blocked = 0;
    for (const Json& child : goalRoutesChildrenOf(store, jsonString(row, "id"), viewerId)) {
        if (child.value("is_blocked", false) == true)
            ++blocked;
    }
    out["blocked_count"] = blocked;
    Json parents = Json::array();
    for (const QString& parentId : goalRoutesTexts(row, "parent_ids")) {
        const std::optional<Json> parent = standInTaskRow(store, parentId);
        if (parent && goalRoutesCanSee(store, *parent, viewerId))
            parents.push_back(Json{{"id", toStd(parentId)}, {"title", (*parent).value("title", std::string())},
                                   {"role", (*parent).value("planning_role", std::string())}});
    }
    out["parents"] = std::move(parents);
    if (!out.contains("draft"))
        out["draft"] = false;
    return out;
}

// The goal's first and last day (YYYY-MM-DD), either standing in for a missing other.
std::optional<std::pair<QString, QString>> goalRoutesSpan(const Json& row)
{
    QString start = jsonString(row, "start_date").left(10);
    QString due = jsonString(row, "due_date").left(10);
    if (start.isEmpty() && due.isEmpty())
        return std::nullopt;
    if (start.isEmpty())
        start = due;
    if (due.isEmpty())
        due = start;
    return std::make_pair(start, due);
}

struct GoalRoutesFilter
{
    QString teamId;
    QStringList roles;
    QString horizon;
    QString periodStart;
    QString periodEnd;
    QString groupId;
    QString stage;
    bool reviewable = false;
    bool proposedByMe = false;
    QStringList parentIds;
};

bool goalRoutesMatches(Store& store, const Json& row, const GoalRoutesFilter& filter, const QString& userId,
                       bool withGroup)
{
    if (jsonString(row, "team_id") != filter.teamId || !goalRoutesCanSee(store, row, userId))
        return false;
    if (!filter.roles.isEmpty() && !filter.roles.contains(jsonString(row, "planning_role")))
        return false;
    if (!filter.horizon.isEmpty() && jsonString(row, "horizon") != filter.horizon)
        return false;
    if (!filter.periodStart.isEmpty() || !filter.periodEnd.isEmpty()) {
        const auto span = goalRoutesSpan(row);
        if (!span)
            return false;
        if (!filter.periodEnd.isEmpty() && span->first > filter.periodEnd)
            return false;
        if (!filter.periodStart.isEmpty() && span->second < filter.periodStart)
            return false;
    }
    if (withGroup && !filter.groupId.isEmpty()) {
        const QStringList groups = goalRoutesGroupIds(row);
        if (filter.groupId == QLatin1String("company") ? !groups.isEmpty() : !groups.contains(filter.groupId))
            return false;
    }
    if (!filter.stage.isEmpty() && goalRoutesStage(row) != filter.stage)
        return false;
    if (filter.reviewable && !goalRoutesReviewers(store, row, jsonString(row, "proposed_by")).contains(userId))
        return false;
    if (filter.proposedByMe && jsonString(row, "proposed_by") != userId)
        return false;
    if (!filter.parentIds.isEmpty()) {
        const QStringList parents = goalRoutesTexts(row, "parent_ids");
        if (std::none_of(filter.parentIds.begin(), filter.parentIds.end(),
                         [&parents](const QString& id) { return parents.contains(id); }))
            return false;
    }
    return true;
}

int goalRoutesOffset(const HttpRequest& request)
{
    const QString cursor = request.queryValue(QStringLiteral("cursor"));
    bool ok = false;
    const int offset = cursor.startsWith(QLatin1String("o:")) ? cursor.mid(2).toInt(&ok) : 0;
    return ok && offset > 0 ? offset : 0;
}

HttpResponse goalRoutesNotFound()
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Goal not found"), Json());
}

HttpResponse goalRoutesInvalid(const QString& message)
{
    return HttpResponse::errorForm(422, QStringLiteral("invalid"), message, Json());
}

enum class GoalRoutesNeed { read, write };

// The goal the caller may read (or change), or the refusal: 404 for one they may not read, 403 for
// one they only read.
std::optional<Json> goalRoutesVisible(Store& store, const QString& id, const QString& userId, HttpResponse* refusal,
                                      GoalRoutesNeed need = GoalRoutesNeed::write)
{
    std::optional<Json> row = standInTaskRow(store, id);
    if (!row || !goalRoutesCanSee(store, *row, userId)) {
        *refusal = goalRoutesNotFound();
        return std::nullopt;
    }
    if (need == GoalRoutesNeed::write && !standInCanWriteTask(store, id, userId)) {
        *refusal = HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("You can't change this goal"),
                                           Json());
        return std::nullopt;
    }
    return row;
}

Json goalRoutesTaskAnswer(Store& store, const Json& row, const QString& userId)
{
    return Json{{"task", goalRoutesWire(store, row, userId)}};
}

Json goalRoutesPageOf(const QList<Json>& rows, int offset, int limit, std::function<Json(const Json&)> wire,
                      const char* itemsKey)
{
    Json items = Json::array();
    for (int i = offset; i < rows.size() && i < offset + limit; ++i)
        items.push_back(wire(rows[i]));
    Json page{{itemsKey, std::move(items)}};
    page["next_cursor"] = offset + limit < rows.size() ? Json(toStd(QStringLiteral("o:%1").arg(offset + limit))) : Json();
    return page;
}

void goalRoutesAppendHistory(Store& store, const QString& strategyId, Json entry)
{
    const QString key = QStringLiteral("strategy_history:") + strategyId;
    Json history = store.metaJson(key, Json::array());
    if (!history.is_array())
        history = Json::array();
    entry["id"] = toStd(newUuid());
    history.insert(history.begin(), std::move(entry));
    store.setMetaJson(key, history);
}

} // namespace

void standInSeedGoals(Store& store, const QString& teamId, const QString& ownerId, const QString& reviewerId)
{
    standInSetGoalGroups(store, teamId,
                         Json::array({Json{{"id", "design"}, {"name", "Design"}, {"kind", "function"},
                                           {"reviewer_ids", Json::array({toStd(reviewerId)})}},
                                      Json{{"id", "growth"}, {"name", "Growth"}, {"kind", "product"},
                                           {"reviewer_ids", Json::array()}}}));
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QDate start(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
    const QDate end = start.addMonths(3).addDays(-1);
    const std::string startDay = toStd(start.toString(Qt::ISODate));
    const std::string endDay = toStd(end.toString(Qt::ISODate));
    const std::string team = toStd(teamId);
    const std::string owner = toStd(ownerId);
    const auto put = [&](const char* id, const char* title, const char* role, const QStringList& groups,
                         const QStringList& parents, const QString& stage, Json extra) {
        Json row{{"id", id}, {"title", title}, {"status", "in_progress"}, {"priority", "medium"},
                 {"visibility", "team"}, {"team_id", team}, {"created_by", owner}, {"user_id", owner},
                 {"planning_role", role}, {"horizon", "quarter"}, {"start_date", startDay}, {"due_date", endDay},
                 {"draft", false}, {"planning", Json::object()},
                 {"created_at", "2026-01-02T09:00:00Z"}, {"updated_at", "2026-01-02T09:00:00Z"}};
        row["groups"] = goalRoutesGroupRefs(store, teamId, groups);
        Json parentIds = Json::array();
        for (const QString& parent : parents)
            parentIds.push_back(toStd(parent));
        row["parent_ids"] = std::move(parentIds);
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        if (!stage.isEmpty())
            goalRoutesSetStage(row, stage);
        standInPutTask(store, std::move(row));
        // The goal pages show who can open each demo goal.
        store.putShareResource({QStringLiteral("task"), QString::fromLatin1(id), ownerId, teamId,
                                QString::fromUtf8(title), {}, {}, {}, {}, false});
    };
    const QString active = QStringLiteral("active");
    put("demo-goal-revenue", "Grow recurring revenue", "goal", {}, {}, active,
        Json{{"health", "ok"},
             {"planning", {{"kind", "main"}, {"done_when", "Recurring revenue reaches the target"},
                           {"metric", {{"name", "Monthly recurring revenue"}, {"start", 40000}, {"current", 52000},
                                       {"target", 80000}, {"direction", "up"}, {"unit", "INR"}}}}}});
    put("demo-goal-onboarding", "Make onboarding effortless", "goal", {QStringLiteral("design")}, {}, active,
        Json{{"health", "risk"},
             {"planning", {{"kind", "supporting"},
                           {"metric", {{"name", "Days to first value"}, {"start", 9}, {"current", 6},
                                       {"target", 3}, {"direction", "down"}, {"unit", "days"}}}}}});
    put("demo-goal-referrals", "Double referrals", "goal", {QStringLiteral("growth")}, {}, active,
        Json{{"health", "off"}});
    put("demo-strategy-pricing", "Test annual pricing", "strategy", {}, {QStringLiteral("demo-goal-revenue")}, active,
        Json{{"planning", {{"hypothesis", "Annual plans lift revenue per account"},
                           {"test", "Offer annual plans to new sign-ups"}, {"test_start", startDay},
                           {"test_end", endDay}, {"budget_cap", 50000}, {"currency", "INR"},
                           {"stop_if", "Churn rises above 5%"}}}});
    put("demo-strategy-guides", "Guided first project", "strategy", {QStringLiteral("design")},
        {QStringLiteral("demo-goal-onboarding")}, active, Json{{"planning", {{"hypothesis", "A guide halves setup"}}}});
    put("demo-milestone-launch", "Annual plans live", "milestone", {}, {QStringLiteral("demo-goal-revenue")}, {},
        Json{{"planning", {{"type", "delivery"}}}});
    put("demo-project-billing", "Billing rework", "project", {}, {QStringLiteral("demo-goal-revenue")}, active,
        Json::object());
    put("demo-goal-draft", "Cut support tickets", "goal", {}, {}, QStringLiteral("draft"), Json{{"draft", true}});
    put("demo-goal-proposal", "Refresh the design system", "goal", {QStringLiteral("design")}, {},
        QStringLiteral("proposed"), Json{{"proposed_by", owner}, {"status", "todo"}});
    // Work under the goals, so their progress and children show.
    for (const auto& [id, title, status, parent] :
         {std::tuple{"demo-goal-task-1", "Price page copy", "done", "demo-strategy-pricing"},
          std::tuple{"demo-goal-task-2", "Annual plan checkout", "in_progress", "demo-goal-revenue"},
          std::tuple{"demo-goal-task-3", "Invoice emails", "todo", "demo-goal-revenue"},
          std::tuple{"demo-goal-task-4", "Welcome checklist", "done", "demo-goal-onboarding"}}) {
        standInPutTask(store, Json{{"id", id}, {"title", title}, {"status", status}, {"priority", "medium"},
                                   {"visibility", "team"}, {"team_id", team}, {"created_by", owner},
                                   {"parent_ids", Json::array({parent})}, {"created_at", "2026-01-03T09:00:00Z"},
                                   {"updated_at", "2026-01-03T09:00:00Z"}});
    }
}

void registerGoalRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    ApiContext* api = &context;

    router.add("GET", QStringLiteral("/api/v1/goals"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        GoalRoutesFilter filter;
        filter.teamId = request.queryValue(QStringLiteral("team_id"));
        if (filter.teamId.isEmpty() || !store.isTeamMember(filter.teamId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member"), Json());
        filter.roles = goalRoutesQueryList(request, QStringLiteral("roles"));
        filter.horizon = request.queryValue(QStringLiteral("horizon"));
        filter.periodStart = request.queryValue(QStringLiteral("period_start"));
        filter.periodEnd = request.queryValue(QStringLiteral("period_end"));
        filter.groupId = request.queryValue(QStringLiteral("group_id"));
        filter.stage = request.queryValue(QStringLiteral("stage"));
        filter.reviewable = request.queryValue(QStringLiteral("reviewable_by_me")) == QLatin1String("true");
        filter.proposedByMe = request.queryValue(QStringLiteral("proposed_by_me")) == QLatin1String("true");
        filter.parentIds = goalRoutesQueryList(request, QStringLiteral("parent_ids"));
        const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 100);
        const int offset = goalRoutesOffset(request);

        QList<Json> matched;
        QHash<QString, qint64> counts;
        for (const TaskRecord& task : store.tasks()) {
            if (!goalRoutesMatches(store, task.row, filter, user.userId, false))
                continue;
            const QStringList groups = goalRoutesGroupIds(task.row);
            for (const QString& group : groups.isEmpty() ? QStringList{QStringLiteral("company")} : groups)
                ++counts[group];
            if (goalRoutesMatches(store, task.row, filter, user.userId, true))
                matched.append(task.row);
        }
        const bool truncated = matched.size() > kGoalRoutesMatchCap;
        matched = matched.mid(0, kGoalRoutesMatchCap);
        const QString viewer = user.userId;
        Json page = goalRoutesPageOf(matched, offset, limit,
                                     [&store, viewer](const Json& row) { return goalRoutesWire(store, row, viewer); },
                                     "items");
        page["truncated"] = truncated;
        if (offset == 0) {
            Json groupCounts = Json::object();
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                groupCounts[toStd(it.key())] = it.value();
            page["group_counts"] = std::move(groupCounts);
        }
        return HttpResponse::json(200, page);
    }));

    router.add("GET", QStringLiteral("/api/v1/goals/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> row = goalRoutesVisible(store, id, user.userId, &refusal, GoalRoutesNeed::read);
        if (!row)
            return refusal;
        const QString viewer = user.userId;
        QList<Json> children;
        Json strategies = Json::array();
        Json milestones = Json::array();
        Json feeders = Json::array();
        Json projects = Json::array();
        for (const Json& child : goalRoutesChildrenOf(store, id, viewer)) {
            const QString role = jsonString(child, "planning_role");
            if (role.isEmpty()) {
                children.append(child);
                continue;
            }
            if (!goalRoutesCanSee(store, child, viewer))
                continue;
            Json wire = goalRoutesWire(store, child, viewer);
            if (role == QLatin1String("strategy"))
                strategies.push_back(std::move(wire));
            else if (role == QLatin1String("milestone"))
                milestones.push_back(std::move(wire));
            else if (role == QLatin1String("project"))
                projects.push_back(std::move(wire));
            else
                feeders.push_back(std::move(wire));
        }
        const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 100);
        Json body = goalRoutesPageOf(children, goalRoutesOffset(request), limit,
                                     [&store, viewer](const Json& child) {
            Json out = standInTaskWire(store, child, viewer);
            out["progress"] = goalRoutesProgress(store, jsonString(child, "id"), viewer);
            return out;
        }, "children");
        Json answer{{"goal", goalRoutesWire(store, *row, viewer)}};
        answer["children"] = std::move(body["children"]);
        answer["next_cursor"] = body["next_cursor"];
        answer["strategies"] = std::move(strategies);
        answer["milestones"] = std::move(milestones);
        answer["feeders"] = std::move(feeders);
        answer["projects"] = std::move(projects);
        const QStringList reviewerIds = goalRoutesReviewers(store, *row, jsonString(*row, "proposed_by"));
        Json reviewers = Json::array();
        for (const QString& reviewer : reviewerIds)
            reviewers.push_back(Json{{"id", toStd(reviewer)}, {"name", toStd(goalRoutesUserName(store, reviewer))}});
        answer["reviewers"] = std::move(reviewers);
        answer["can_review"] = goalRoutesStage(*row) == QLatin1String("proposed") && reviewerIds.contains(viewer);
        return HttpResponse::json(200, answer);
    }));

    router.add("POST", QStringLiteral("/api/v1/goals"),
               withBearer(context, [&store, api](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString key = jsonString(*body, "idempotency_key");
        const QString answerKey = QStringLiteral("goal_create:") + key;
        if (!key.isEmpty()) {
            if (const std::optional<Json> first = store.taskWriteAnswer(user.userId, answerKey)) {
                const std::optional<Json> row = standInTaskRow(store, jsonString(*first, "id"));
                if (row)
                    return HttpResponse::json(201, goalRoutesTaskAnswer(store, *row, user.userId));
            }
        }
        const QString teamId = jsonString(*body, "team_id");
        if (!teamId.isEmpty() && !store.isTeamMember(teamId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member"), Json());
        const QString horizon = jsonString(*body, "horizon");
        if (!horizon.isEmpty() && horizon != QLatin1String("quarter") && horizon != QLatin1String("month")
            && horizon != QLatin1String("week"))
            return goalRoutesInvalid(QStringLiteral("Unknown horizon"));
        const bool draft = body->value("draft", false) == true;
        Json row{{"id", toStd(newUuid())},
                 {"title", toStd(jsonString(*body, "title"))},
                 {"status", "todo"},
                 {"priority", "none"},
                 {"visibility", teamId.isEmpty() ? "private" : "team"},
                 {"created_by", toStd(user.userId)},
                 {"user_id", toStd(user.userId)},
                 {"planning_role", "goal"},
                 {"draft", draft}};
        if (!teamId.isEmpty())
            row["team_id"] = toStd(teamId);
        if (!horizon.isEmpty())
            row["horizon"] = toStd(horizon);
        for (const char* field : {"start_date", "due_date"}) {
            if (hasString(*body, field))
                row[field] = toStd(jsonString(*body, field));
        }
        row["groups"] = goalRoutesGroupRefs(store, teamId, goalRoutesTexts(*body, "group_ids"));
        row["planning"] = Json::object();
        goalRoutesSetStage(row, draft ? QStringLiteral("draft") : QStringLiteral("active"));
        const Json stored = standInPutTask(store, std::move(row));
        standInPublishTaskChange(*api, std::nullopt, stored, QStringLiteral("created"), user.userId);
        if (!key.isEmpty())
            store.putTaskWriteAnswer(user.userId, answerKey, Json{{"id", stored["id"]}});
        return HttpResponse::json(201, goalRoutesTaskAnswer(store, stored, user.userId));
    }));

    router.add("PATCH", QStringLiteral("/api/v1/goals/{id}"),
               withBearer(context, [&store, api](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const std::optional<Json> before =
            goalRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!before)
            return refusal;
        Json after = *before;
        if (body->contains("due_date")) {
            const Json& due = (*body)["due_date"];
            if (due.is_null())
                after.erase("due_date");
            else if (due.is_string())
                after["due_date"] = due;
            else
                return goalRoutesInvalid(QStringLiteral("due_date must be a day or null"));
        }
        if (body->contains("group_ids")) {
            if (!(*body)["group_ids"].is_array())
                return goalRoutesInvalid(QStringLiteral("group_ids must be a list"));
            after["groups"] = goalRoutesGroupRefs(store, jsonString(*before, "team_id"), goalRoutesTexts(*body, "group_ids"));
        }
        const Json saved = standInSaveTaskChange(*api, *before, std::move(after), user.userId);
        standInSettleAttention(*api, user.userId, "goal_id", request.params.value(QStringLiteral("id")));
        return HttpResponse::json(200, goalRoutesTaskAnswer(store, saved, user.userId));
    }));

    router.add("POST", QStringLiteral("/api/v1/goals/{id}/publish"),
               withBearer(context, [&store, api](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<Json> before =
            goalRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!before)
            return refusal;
        if (before->value("draft", false) != true)
            return HttpResponse::errorForm(409, QStringLiteral("not_a_draft"),
                                           QStringLiteral("This goal is already published"), Json());
        Json after = *before;
        after["draft"] = false;
        const bool proposal = !goalRoutesReviewers(store, after, user.userId).isEmpty();
        if (proposal)
            after["proposed_by"] = toStd(user.userId);
        goalRoutesSetStage(after, proposal ? QStringLiteral("proposed") : QStringLiteral("active"));
        const Json saved = standInSaveTaskChange(*api, *before, std::move(after), user.userId);
        Json answer = goalRoutesTaskAnswer(store, saved, user.userId);
        answer["proposal"] = proposal;
        return HttpResponse::json(200, answer);
    }));

    router.add("POST", QStringLiteral("/api/v1/goals/{id}/review"),
               withBearer(context, [&store, api](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const std::optional<Json> before =
            goalRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!before)
            return refusal;
        if (goalRoutesStage(*before) != QLatin1String("proposed"))
            return HttpResponse::errorForm(409, QStringLiteral("not_a_proposal"),
                                           QStringLiteral("This goal is not waiting for review"), Json());
        if (!goalRoutesReviewers(store, *before, jsonString(*before, "proposed_by")).contains(user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                           QStringLiteral("You can't review this proposal"), Json());
        const QString decision = jsonString(*body, "decision");
        Json after = *before;
        if (decision == QLatin1String("approve")) {
            goalRoutesSetStage(after, QStringLiteral("active"));
        } else if (decision == QLatin1String("changes")) {
            after["draft"] = true;
            goalRoutesSetStage(after, QStringLiteral("draft"));
        } else if (decision == QLatin1String("decline")) {
            goalRoutesSetStage(after, QStringLiteral("declined"), true);
        } else {
            return goalRoutesInvalid(QStringLiteral("Unknown decision"));
        }
        after["review_reason"] = toStd(jsonString(*body, "reason"));
        const Json saved = standInSaveTaskChange(*api, *before, std::move(after), user.userId);
        return HttpResponse::json(200, goalRoutesTaskAnswer(store, saved, user.userId));
    }));

    router.add("POST", QStringLiteral("/api/v1/goals/{id}/metric"),
               withBearer(context, [&store, api](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const std::optional<Json> before =
            goalRoutesVisible(store, request.params.value(QStringLiteral("id")), user.userId, &refusal);
        if (!before)
            return refusal;
        const auto current = body->find("current");
        if (current == body->end() || !current->is_number() || !std::isfinite(current->get<double>()))
            return goalRoutesInvalid(QStringLiteral("current must be a number"));
        Json after = *before;
        if (!after.contains("planning") || !after["planning"].is_object() || !after["planning"].contains("metric")
            || !after["planning"]["metric"].is_object())
            return goalRoutesInvalid(QStringLiteral("This goal tracks no number"));
        Json& metric = after["planning"]["metric"];
        metric["current"] = *current;
        metric["checked_at"] = toStd(isoFromMicros(nowMicros()));
        metric["provenance"] = Json{{"by", toStd(user.userId)}, {"inferred", false}};
        const Json saved = standInSaveTaskChange(*api, *before, std::move(after), user.userId);
        return HttpResponse::json(200, goalRoutesTaskAnswer(store, saved, user.userId));
    }));

    const auto strategyWrite = [&store, api](const HttpRequest& request, const AuthContext& user, bool decision) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        const std::optional<Json> before = goalRoutesVisible(store, id, user.userId, &refusal);
        if (!before)
            return refusal;
        if (jsonString(*before, "planning_role") != QLatin1String("strategy"))
            return goalRoutesNotFound();
        const QString at = isoFromMicros(nowMicros());
        Json entry;
        if (decision) {
            static const QStringList kinds{QStringLiteral("continue"), QStringLiteral("change"), QStringLiteral("stop"),
                                           QStringLiteral("works"), QStringLiteral("failed")};
            if (!kinds.contains(jsonString(*body, "decision")))
                return goalRoutesInvalid(QStringLiteral("Unknown decision"));
            entry = Json{{"kind", "decision"}, {"decision", toStd(jsonString(*body, "decision"))},
                         {"reason", toStd(jsonString(*body, "reason"))}, {"at", toStd(at)}};
        } else {
            static const QStringList readings{QStringLiteral("supported"), QStringLiteral("contradicted"),
                                              QStringLiteral("inconclusive")};
            if (!readings.contains(jsonString(*body, "interpretation")))
                return goalRoutesInvalid(QStringLiteral("Unknown interpretation"));
            entry = Json{{"kind", "result"}, {"result", toStd(jsonString(*body, "result"))},
                         {"evidence", toStd(jsonString(*body, "evidence"))},
                         {"interpretation", toStd(jsonString(*body, "interpretation"))}, {"at", toStd(at)}};
        }
        Json after = *before;
        if (!after.contains("planning") || !after["planning"].is_object())
            after["planning"] = Json::object();
        Json latest = entry;
        latest.erase("kind");
        after["planning"][decision ? "latest_decision" : "latest_result"] = latest;
        goalRoutesAppendHistory(store, id, entry);
        const Json saved = standInSaveTaskChange(*api, *before, std::move(after), user.userId);
        return HttpResponse::json(200, goalRoutesTaskAnswer(store, saved, user.userId));
    };
    router.add("POST", QStringLiteral("/api/v1/strategies/{id}/decisions"),
               withBearer(context, [strategyWrite](const HttpRequest& request, const AuthContext& user) {
        return strategyWrite(request, user, true);
    }));
    router.add("POST", QStringLiteral("/api/v1/strategies/{id}/results"),
               withBearer(context, [strategyWrite](const HttpRequest& request, const AuthContext& user) {
        return strategyWrite(request, user, false);
    }));

    router.add("GET", QStringLiteral("/api/v1/strategies/{id}/history"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        if (!goalRoutesVisible(store, id, user.userId, &refusal, GoalRoutesNeed::read))
            return refusal;
        const Json history = store.metaJson(QStringLiteral("strategy_history:") + id, Json::array());
        QList<Json> rows;
        if (history.is_array()) {
            for (const Json& entry : history)
                rows.append(entry);
        }
        const int limit = queryInt(request, QStringLiteral("limit"), 20, 1, 20);
        return HttpResponse::json(200, goalRoutesPageOf(rows, goalRoutesOffset(request), limit,
                                                        [](const Json& entry) { return entry; }, "items"));
    }));
}

} // namespace tolvik::devbackend
