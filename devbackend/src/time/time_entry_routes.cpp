// The stand-in's time tracking. Entries are kept as the client's wire objects; a timer run is its
// pieces chained by "resumed_from_id"; the tracker's matching, judging and classifying are
// deterministic fakes (keywords and word lists), enough for the client's paths to be exercised.
#include "time/time_entry_routes.h"

#include "api_context.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvik::devbackend {

namespace {

const QString kTimeBase = QStringLiteral("/api/v1/time-entries");
const QString kTimeAlwaysCursor = QStringLiteral("time_entries.always_cursor");
constexpr qint64 kTimeMinuteMicros = 60'000'000;

Json timeText(const QString& text)
{
    return text.isEmpty() ? Json(nullptr) : Json(toStd(text));
}

qint64 timeMicros(const Json& entry, const char* key)
{
    return microsFromIso(jsonString(entry, key)).value_or(0);
}

QStringList timeTexts(const RequestBody& object, const char* key)
{
    QStringList texts;
    const auto found = object.find(key);
    if (found != object.end() && found->is_array())
        for (const Json& item : *found)
            if (item.is_string())
                texts.append(fromStd(item.get<std::string>()));
    return texts;
}

Json timeTextList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(toStd(text));
    return list;
}

QStringList timeTaskIdsOf(const Json& entry)
{
    QStringList ids;
    if (entry.contains("allocations") && entry["allocations"].is_array())
        for (const Json& allocation : entry["allocations"])
            ids.append(jsonString(allocation, "task_id"));
    return ids;
}

// Minutes counted for an ended entry: its span, shared evenly by its tasks.
void timeSetEnd(Json& entry, qint64 endMicros)
{
    entry["ended_at"] = toStd(isoFromMicros(endMicros));
    entry["running"] = false;
    const qint64 minutes = std::max<qint64>(0, (endMicros - timeMicros(entry, "started_at")) / kTimeMinuteMicros);
    entry["minutes"] = minutes;
    Json& allocations = entry["allocations"];
    if (allocations.is_array() && !allocations.empty()) {
        const qint64 share = minutes / qint64(allocations.size());
        for (Json& allocation : allocations)
            allocation["minutes"] = share;
    }
}

// What an uploaded block says of its entry, as the tracker sends it: its one "task_id" (none when
// "not_work"), its apps with the minutes their spans add up to, and why it went to its task.
void timeApplyBlock(Json& entry, const Json& block)
{
    const bool notWork = block.value("not_work", Json(false)) == Json(true);
    const QString taskId = notWork ? QString() : jsonString(block, "task_id");
    Json allocations = Json::array();
    if (!taskId.isEmpty())
        allocations.push_back(Json{{"task_id", toStd(taskId)}, {"minutes", entry.value("minutes", 0)}, {"note", nullptr}});
    entry["allocations"] = std::move(allocations);
    entry["not_work"] = notWork;
    Json apps = Json::array();
    if (const auto listed = block.find("apps"); listed != block.end() && listed->is_array()) {
        for (const Json& app : *listed) {
            if (!app.is_object() || !app.contains("app_id") || !app["app_id"].is_string())
                continue;
            qint64 seconds = 0;
            if (const auto spans = app.find("spans"); spans != app.end() && spans->is_array())
                for (const Json& span : *spans) {
                    if (!span.is_array() || span.size() != 2 || !span[0].is_string() || !span[1].is_string())
                        continue;
                    const std::optional<qint64> from = microsFromIso(fromStd(span[0].get<std::string>()));
                    const std::optional<qint64> to = microsFromIso(fromStd(span[1].get<std::string>()));
                    if (from && to && *to > *from)
                        seconds += (*to - *from) / 1'000'000;
                }
            apps.push_back(Json{{"app_id", app["app_id"]},
                                {"name", app.value("name", Json(app["app_id"]))},
                                {"minutes", (seconds + 30) / 60}});
        }
    }
    entry["apps"] = std::move(apps);
    const auto match = block.find("match");
    if (!notWork && match != block.end() && match->is_object()) {
        Json suggestions = Json::array();
        for (const Json& suggestion : match->value("suggestions", Json::array()))
            if (suggestion.is_object() && suggestion.contains("task_id") && suggestion["task_id"].is_string())
                suggestions.push_back(Json{{"task_id", suggestion["task_id"]}, {"reason", suggestion.value("reason", Json())}});
        entry["match"] = Json{{"reason", match->value("reason", Json("none"))}, {"suggestions", std::move(suggestions)}};
    } else {
        entry["match"] = nullptr;
    }
}

Json timeNewEntry(const QString& userId, const Json& teamId, const QStringList& taskIds, qint64 startMicros,
                  const QString& source)
{
    Json allocations = Json::array();
    for (const QString& taskId : taskIds)
        allocations.push_back(Json{{"task_id", toStd(taskId)}, {"minutes", 0}, {"note", nullptr}});
    Json entry = Json::object();
    entry["id"] = toStd(newUuid());
    entry["user_id"] = toStd(userId);
    entry["team_id"] = teamId.is_string() ? teamId : Json(nullptr);
    entry["started_at"] = toStd(isoFromMicros(startMicros));
    entry["ended_at"] = nullptr;
    entry["minutes"] = 0;
    entry["running"] = true;
    entry["note"] = nullptr;
    entry["source"] = toStd(source);
    entry["allocations"] = std::move(allocations);
    entry["paused"] = false;
    return entry;
}

struct TimeRoutes
{
    ApiContext& context;
    Store& store;

    // Every write: stored first, then told to the user's inbox.
    void changed(const QString& userId, const QList<Json>& entries, const QString& kind)
    {
        QStringList taskIds;
        QStringList entryIds;
        QString teamId;
        for (const Json& entry : entries) {
            for (const QString& taskId : timeTaskIdsOf(entry))
                if (!taskIds.contains(taskId))
                    taskIds.append(taskId);
            entryIds.append(jsonString(entry, "id"));
            if (teamId.isEmpty())
                teamId = jsonString(entry, "team_id");
        }
        context.hub.publishInbox(userId, QStringLiteral("time.changed"), QStringLiteral("time"),
                                 Json{{"task_ids", timeTextList(taskIds)},
                                      {"reader_only", false},
                                      {"own_time", true},
                                      {"kind", toStd(kind)},
                                      {"team_id", timeText(teamId)},
                                      {"entry_ids", timeTextList(entryIds)}});
    }

    std::optional<Json> ownEntry(const QString& id, const QString& userId)
    {
        std::optional<Json> entry = store.timeEntry(id);
        if (!entry || jsonString(*entry, "user_id") != userId)
            return std::nullopt;
        return entry;
    }

    QList<Json> userEntries(const QString& userId, const std::function<bool(const Json&)>& keep)
    {
        QList<Json> kept;
        for (const Json& entry : store.timeEntriesOf(userId))
            if (keep(entry))
                kept.append(entry);
        return kept;
    }

    static HttpResponse notFound()
    {
        return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Time entry not found"), Json());
    }

    static HttpResponse invalid(const QString& message)
    {
        return HttpResponse::errorForm(422, QStringLiteral("invalid_request"), message, Json());
    }

    static Json listOf(const QList<Json>& entries)
    {
        Json list = Json::array();
        for (const Json& entry : entries)
            list.push_back(entry);
        return list;
    }

    // One page of `entries` from the "cursor" offset, "limit" long.
    HttpResponse page(const HttpRequest& request, const QList<Json>& entries)
    {
        const int limit = queryInt(request, QStringLiteral("limit"), 500, 1, 500);
        const int offset = std::max(0, request.queryValue(QStringLiteral("cursor")).toInt());
        const QList<Json> slice = entries.mid(offset, limit);
        Json next = nullptr;
        if (offset + limit < entries.size())
            next = toStd(QString::number(offset + limit));
        else if (store.metaJson(kTimeAlwaysCursor, false).get<bool>())
            next = toStd(QString::number(offset + limit));
        return HttpResponse::json(200, Json{{"data", listOf(slice)}, {"next_cursor", next}});
    }

    // The user's open timer pieces on the task (or every task when empty).
    QList<Json> openOn(const QString& userId, const QString& taskId)
    {
        return userEntries(userId, [&taskId](const Json& entry) {
            return entry["ended_at"].is_null() && jsonString(entry, "source") == QLatin1String("timer")
                   && (taskId.isEmpty() || timeTaskIdsOf(entry).contains(taskId));
        });
    }

    // Whole seconds worked in the run's pieces before `entry`.
    qint64 workedBefore(const Json& entry)
    {
        qint64 seconds = 0;
        QString from = jsonString(entry, "resumed_from_id");
        QStringList seen;
        while (!from.isEmpty() && !seen.contains(from)) {
            seen.append(from);
            const std::optional<Json> piece = store.timeEntry(from);
            if (!piece || (*piece)["ended_at"].is_null())
                break;
            seconds += std::max<qint64>(0, (timeMicros(*piece, "ended_at") - timeMicros(*piece, "started_at")) / 1'000'000);
            from = jsonString(*piece, "resumed_from_id");
        }
        return seconds;
    }
};

QDate timeDayOf(qint64 micros, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, zone).date();
}

} // namespace

void standInSetTimeEntriesAlwaysCursor(Store& store, bool always)
{
    store.setMetaJson(kTimeAlwaysCursor, always);
}

void standInScriptTrackerBlock(Store& store, const QString& clientId, const Json& outcome)
{
    if (outcome.is_null())
        store.removeTimeRecord(QStringLiteral("tracker_block_script"), clientId);
    else
        store.putTimeRecord(QStringLiteral("tracker_block_script"), clientId, outcome);
}

void standInRefuseTrackerPostsHolding(Store& store, const QString& clientId, bool refuse)
{
    if (refuse)
        store.putTimeRecord(QStringLiteral("tracker_refuse"), clientId, Json{{"client_id", clientId.toStdString()}});
    else
        store.removeTimeRecord(QStringLiteral("tracker_refuse"), clientId);
}

void standInScriptTrackerJudge(Store& store, std::optional<bool> ended)
{
    if (ended)
        store.putTimeRecord(QStringLiteral("tracker_judge"), QStringLiteral("next"), Json{{"ended", *ended}});
    else
        store.removeTimeRecord(QStringLiteral("tracker_judge"), QStringLiteral("next"));
}

void standInFailTrackerClassify(Store& store, int requests)
{
    if (requests > 0)
        store.putTimeRecord(QStringLiteral("tracker_classify"), QStringLiteral("fail"), Json{{"requests", requests}});
    else
        store.removeTimeRecord(QStringLiteral("tracker_classify"), QStringLiteral("fail"));
}

void standInLimitTrackerClassify(Store& store, const std::optional<QStringList>& answered)
{
    if (answered) {
        Json names = Json::array();
        for (const QString& name : *answered)
            names.push_back(toStd(name));
        store.putTimeRecord(QStringLiteral("tracker_classify"), QStringLiteral("only"), Json{{"names", std::move(names)}});
    } else {
        store.removeTimeRecord(QStringLiteral("tracker_classify"), QStringLiteral("only"));
    }
}

void registerTimeEntryRoutes(Router& router, ApiContext& context)
{
    auto routes = std::make_shared<TimeRoutes>(TimeRoutes{context, context.store});
    Store& store = context.store;

    router.add("GET", kTimeBase + QStringLiteral("/running"), withBearer(context, [routes](const HttpRequest&, const AuthContext& user) {
        const QList<Json> running = routes->openOn(user.userId, {});
        const QList<Json> paused = routes->userEntries(user.userId, [](const Json& e) { return e.value("paused", false) == true; });
        const QList<Json> tracking = routes->userEntries(user.userId, [](const Json& e) {
            return e["ended_at"].is_null() && jsonString(e, "source") == QLatin1String("activity");
        });
        return HttpResponse::json(200, Json{{"data", TimeRoutes::listOf(running)},
                                            {"paused", TimeRoutes::listOf(paused)},
                                            {"tracking", TimeRoutes::listOf(tracking)}});
    }));

    // Starting on tasks resumes their paused run, else begins one; "manual" makes a held timer.
    router.add("POST", kTimeBase + QStringLiteral("/start"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QStringList taskIds = timeTexts(*body, "task_ids");
        if (taskIds.isEmpty())
            return TimeRoutes::invalid(QStringLiteral("task_ids is required"));
        const Json note = body->value("note", Json());
        if (!note.is_null() && !note.is_string())
            return TimeRoutes::invalid(QStringLiteral("note must be text or null"));
        const qint64 now = nowMicros();
        QList<Json> started;
        for (const QString& taskId : taskIds) {
            if (!routes->openOn(user.userId, taskId).isEmpty())
                continue;
            Json entry = timeNewEntry(user.userId, body->value("team_id", Json()), {taskId}, now, QStringLiteral("timer"));
            if (body->value("manual", false) == true)
                entry["mode"] = "held";
            entry["note"] = note;
            for (Json paused : routes->userEntries(user.userId, [&taskId](const Json& e) {
                     return e.value("paused", false) == true && timeTaskIdsOf(e).contains(taskId);
                 })) {
                paused["paused"] = false;
                routes->store.putTimeEntry(user.userId, paused);
                entry["resumed_from_id"] = paused["id"];
            }
            entry["run_worked_seconds"] = routes->workedBefore(entry);
            routes->store.putTimeEntry(user.userId, entry);
            started.append(entry);
        }
        routes->changed(user.userId, started, QStringLiteral("start"));
        return HttpResponse::json(200, Json{{"data", TimeRoutes::listOf(started)}});
    }));

    // A stop under a minute (without a pause) drops the piece and answers "discarded".
    router.add("POST", kTimeBase + QStringLiteral("/stop"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        // A note given on stop says what the piece was; none keeps the one it started with.
        const Json note = body->value("note", Json());
        if (!note.is_null() && !note.is_string())
            return TimeRoutes::invalid(QStringLiteral("note must be text or null"));
        const QList<Json> open = routes->openOn(user.userId, jsonString(*body, "task_id"));
        if (open.isEmpty())
            return HttpResponse::json(200, Json{{"data", nullptr}, {"discarded", false}});
        Json entry = open.first();
        const bool pause = body->value("pause", false) == true;
        const qint64 now = nowMicros();
        if (!pause && now - timeMicros(entry, "started_at") < kTimeMinuteMicros) {
            routes->store.removeTimeEntry(jsonString(entry, "id"));
            routes->changed(user.userId, {entry}, QStringLiteral("discard"));
            return HttpResponse::json(200, Json{{"data", nullptr}, {"discarded", true}});
        }
        timeSetEnd(entry, now);
        if (note.is_string())
            entry["note"] = note;
        if (pause) {
            entry["paused"] = true;
            entry["end_reason"] = "pause";
        }
        routes->store.putTimeEntry(user.userId, entry);
        routes->changed(user.userId, {entry}, pause ? QStringLiteral("pause") : QStringLiteral("stop"));
        return HttpResponse::json(200, Json{{"data", entry}, {"discarded", false}});
    }));

    // A logged block; a repeated idempotency key answers the first entry, "replayed".
    router.add("POST", kTimeBase + QStringLiteral("/"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString key = jsonString(*body, "idempotency_key");
        if (!key.isEmpty())
            if (const std::optional<Json> first = routes->store.timeRecord(QStringLiteral("log_key"), user.userId + QLatin1Char('|') + key))
                if (const std::optional<Json> entry = routes->store.timeEntry(jsonString(*first, "entry_id")))
                    return HttpResponse::json(200, Json{{"data", *entry}, {"replayed", true}});
        const std::optional<qint64> start = microsFromIso(jsonString(*body, "started_at"));
        const std::optional<qint64> end = microsFromIso(jsonString(*body, "ended_at"));
        if (!start || !end || *end < *start)
            return TimeRoutes::invalid(QStringLiteral("started_at and ended_at must be times in order"));
        Json entry = timeNewEntry(user.userId, body->value("team_id", Json()), timeTexts(*body, "task_ids"), *start,
                                  QStringLiteral("manual"));
        entry["note"] = body->value("note", Json());
        timeSetEnd(entry, *end);
        routes->store.putTimeEntry(user.userId, entry);
        if (!key.isEmpty())
            routes->store.putTimeRecord(QStringLiteral("log_key"), user.userId + QLatin1Char('|') + key,
                                        Json{{"entry_id", entry["id"]}});
        routes->changed(user.userId, {entry}, QStringLiteral("log"));
        return HttpResponse::json(200, Json{{"data", entry}, {"replayed", false}});
    }));

    router.add("GET", kTimeBase + QStringLiteral("/"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.queryValue(QStringLiteral("task_id"));
        const std::optional<qint64> since = microsFromIso(request.queryValue(QStringLiteral("since")));
        const std::optional<qint64> until = microsFromIso(request.queryValue(QStringLiteral("until")));
        return routes->page(request, routes->userEntries(user.userId, [&](const Json& entry) {
            if (!taskId.isEmpty() && !timeTaskIdsOf(entry).contains(taskId))
                return false;
            const qint64 started = timeMicros(entry, "started_at");
            return (!since || started >= *since) && (!until || started < *until);
        }));
    }));

    router.add("PATCH", kTimeBase + QStringLiteral("/{id}"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> entry = routes->ownEntry(request.params.value(QStringLiteral("id")), user.userId);
        if (!entry)
            return TimeRoutes::notFound();
        if (body->contains("started_at"))
            (*entry)["started_at"] = (*body)["started_at"];
        if (body->contains("note"))
            (*entry)["note"] = (*body)["note"];
        if (body->contains("task_notes") && (*body)["task_notes"].is_object())
            for (Json& allocation : (*entry)["allocations"])
                if (const auto note = (*body)["task_notes"].find(toStd(jsonString(allocation, "task_id"))); note != (*body)["task_notes"].end())
                    allocation["note"] = *note;
        if (body->contains("ended_at"))
            timeSetEnd(*entry, microsFromIso(jsonString(*body, "ended_at")).value_or(nowMicros()));
        else if (!(*entry)["ended_at"].is_null())
            timeSetEnd(*entry, timeMicros(*entry, "ended_at"));
        routes->store.putTimeEntry(user.userId, *entry);
        routes->changed(user.userId, {*entry}, QStringLiteral("edit"));
        return HttpResponse::json(200, Json{{"data", *entry}});
    }));

    // The pause after an entry: the gap to the piece that resumes it.
    router.add("PATCH", kTimeBase + QStringLiteral("/{id}/pause"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<Json> before = routes->ownEntry(id, user.userId);
        const QList<Json> after = routes->userEntries(user.userId, [&id](const Json& e) { return jsonString(e, "resumed_from_id") == id; });
        const std::optional<qint64> start = microsFromIso(jsonString(*body, "started_at"));
        const std::optional<qint64> end = microsFromIso(jsonString(*body, "ended_at"));
        if (!before || after.isEmpty())
            return TimeRoutes::notFound();
        if (!start || !end || *end < *start)
            return TimeRoutes::invalid(QStringLiteral("the pause must be two times in order"));
        timeSetEnd(*before, *start);
        Json next = after.first();
        next["started_at"] = toStd(isoFromMicros(*end));
        if (!next["ended_at"].is_null())
            timeSetEnd(next, timeMicros(next, "ended_at"));
        routes->store.putTimeEntry(user.userId, *before);
        routes->store.putTimeEntry(user.userId, next);
        routes->changed(user.userId, {*before, next}, QStringLiteral("pause_edit"));
        return HttpResponse::json(200, Json{{"data", Json::array({*before, next})}});
    }));

    // Removing a pause joins the piece after it onto the entry.
    router.add("DELETE", kTimeBase + QStringLiteral("/{id}/pause"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        const QString id = request.params.value(QStringLiteral("id"));
        std::optional<Json> before = routes->ownEntry(id, user.userId);
        const QList<Json> after = routes->userEntries(user.userId, [&id](const Json& e) { return jsonString(e, "resumed_from_id") == id; });
        if (!before || after.isEmpty())
            return TimeRoutes::notFound();
        const Json& next = after.first();
        if (next["ended_at"].is_null()) {
            (*before)["ended_at"] = nullptr;
            (*before)["running"] = true;
        } else {
            timeSetEnd(*before, timeMicros(next, "ended_at"));
        }
        (*before)["paused"] = next.value("paused", false);
        (*before)["end_reason"] = next.value("end_reason", Json());
        routes->store.removeTimeEntry(jsonString(next, "id"));
        for (Json later : routes->userEntries(user.userId, [&next](const Json& e) {
                 return jsonString(e, "resumed_from_id") == jsonString(next, "id");
             })) {
            later["resumed_from_id"] = toStd(id);
            routes->store.putTimeEntry(user.userId, later);
        }
        routes->store.putTimeEntry(user.userId, *before);
        routes->changed(user.userId, {*before, next}, QStringLiteral("pause_delete"));
        return HttpResponse::json(200, Json{{"data", *before}});
    }));

    // Deleting whole entries or spans of them keeps what went under an undo key; {restore} puts it back.
    router.add("POST", kTimeBase + QStringLiteral("/delete"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString restore = jsonString(*body, "restore");
        if (!restore.isEmpty()) {
            const std::optional<Json> kept = routes->store.timeRecord(QStringLiteral("delete_undo"), restore);
            if (!kept || jsonString(*kept, "user_id") != user.userId)
                return TimeRoutes::notFound();
            QList<Json> back;
            for (const Json& entry : (*kept)["entries"]) {
                routes->store.putTimeEntry(user.userId, entry);
                back.append(entry);
            }
            routes->store.removeTimeRecord(QStringLiteral("delete_undo"), restore);
            routes->changed(user.userId, back, QStringLiteral("restore"));
            QStringList ids;
            for (const Json& entry : back)
                ids.append(jsonString(entry, "id"));
            return HttpResponse::json(200, Json{{"data", Json{{"entry_ids", timeTextList(ids)}, {"entries", TimeRoutes::listOf(back)},
                                                              {"deleted_seconds", 0}, {"undo", nullptr}}}});
        }
        QList<Json> before;
        QList<Json> changedEntries;
        QStringList deletedIds;
        qint64 deletedSeconds = 0;
        const auto cut = [&](const QString& id, const Json* spans) {
            std::optional<Json> entry = routes->ownEntry(id, user.userId);
            if (!entry)
                return;
            before.append(*entry);
            const qint64 start = timeMicros(*entry, "started_at");
            const qint64 end = (*entry)["ended_at"].is_null() ? nowMicros() : timeMicros(*entry, "ended_at");
            if (!spans) {
                routes->store.removeTimeEntry(id);
                deletedIds.append(id);
                deletedSeconds += std::max<qint64>(0, (end - start) / 1'000'000);
                return;
            }
            // Spans cut from the ends shorten the entry; one inside it counts as removed time only.
            qint64 newStart = start;
            qint64 newEnd = end;
            for (const Json& span : *spans) {
                const qint64 from = std::max(start, timeMicros(span, "started_at"));
                const qint64 to = std::min(end, timeMicros(span, "ended_at"));
                if (to <= from)
                    continue;
                deletedSeconds += (to - from) / 1'000'000;
                if (from <= newStart)
                    newStart = std::max(newStart, to);
                if (to >= newEnd)
                    newEnd = std::min(newEnd, from);
            }
            if (newEnd <= newStart) {
                routes->store.removeTimeEntry(id);
                deletedIds.append(id);
                return;
            }
            (*entry)["started_at"] = toStd(isoFromMicros(newStart));
            timeSetEnd(*entry, newEnd);
            routes->store.putTimeEntry(user.userId, *entry);
            changedEntries.append(*entry);
        };
        if (body->contains("pieces") && (*body)["pieces"].is_array()) {
            for (const Json& piece : (*body)["pieces"])
                if (piece.is_object() && piece.contains("spans") && piece["spans"].is_array())
                    cut(jsonString(piece, "entry_id"), &piece["spans"]);
        } else {
            for (const QString& id : timeTexts(*body, "entry_ids"))
                cut(id, nullptr);
        }
        Json undo = nullptr;
        if (!before.isEmpty()) {
            const QString token = newUuid();
            routes->store.putTimeRecord(QStringLiteral("delete_undo"), token,
                                        Json{{"user_id", toStd(user.userId)}, {"entries", TimeRoutes::listOf(before)}});
            undo = toStd(token);
            routes->changed(user.userId, before, QStringLiteral("delete"));
        }
        return HttpResponse::json(200, Json{{"data", Json{{"entry_ids", timeTextList(deletedIds)},
                                                          {"entries", TimeRoutes::listOf(changedEntries)},
                                                          {"deleted_seconds", deletedSeconds},
                                                          {"undo", undo}}}});
    }));

    // Moving entries to a task (or not work); each moved entry answers an undo record with the
    // server's own "previous" beside the fields the client reads.
    router.add("POST", kTimeBase + QStringLiteral("/reassign"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        QList<Json> moved;
        Json undo = Json::array();
        const auto place = [&](const QString& id, const Json& taskId, bool notWork) {
            std::optional<Json> entry = routes->ownEntry(id, user.userId);
            if (!entry)
                return;
            Json previousTask = nullptr;
            const QStringList tasks = timeTaskIdsOf(*entry);
            if (!tasks.isEmpty())
                previousTask = toStd(tasks.first());
            undo.push_back(Json{{"entry_ids", Json::array({toStd(id)})}, {"task_id", previousTask},
                                {"not_work", entry->value("not_work", false)}, {"previous_minutes", entry->value("minutes", 0)}});
            Json allocations = Json::array();
            if (taskId.is_string())
                allocations.push_back(Json{{"task_id", taskId}, {"minutes", entry->value("minutes", 0)}, {"note", nullptr}});
            (*entry)["allocations"] = std::move(allocations);
            (*entry)["not_work"] = notWork;
            if (taskId.is_string())
                (*entry)["match"] = Json{{"reason", "chosen"}, {"suggestions", Json::array()}};
            routes->store.putTimeEntry(user.userId, *entry);
            moved.append(*entry);
        };
        if (body->contains("restore") && (*body)["restore"].is_array()) {
            for (const Json& record : (*body)["restore"])
                if (record.is_object())
                    for (const QString& id : timeTexts(record, "entry_ids"))
                        place(id, record.value("task_id", Json()), record.value("not_work", false) == true);
            undo = Json::array();
        } else {
            for (const QString& id : timeTexts(*body, "entry_ids"))
                place(id, body->value("task_id", Json()), body->value("not_work", false) == true);
        }
        routes->changed(user.userId, moved, QStringLiteral("reassign"));
        return HttpResponse::json(200, Json{{"data", TimeRoutes::listOf(moved)}, {"undo", std::move(undo)}});
    }));

    // A drafted task for unsorted tracked time, named from the entries' apps.
    router.add("POST", kTimeBase + QStringLiteral("/drafts"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = QStringLiteral("draft-") + newUuid();
        QList<Json> entries;
        qint64 minutes = 0;
        for (const QString& id : timeTexts(*body, "entry_ids"))
            if (std::optional<Json> entry = routes->ownEntry(id, user.userId)) {
                (*entry)["allocations"] = Json::array({Json{{"task_id", toStd(taskId)}, {"minutes", entry->value("minutes", 0)}, {"note", nullptr}}});
                (*entry)["match"] = Json{{"reason", "draft"}, {"suggestions", Json::array()}};
                minutes += entry->value("minutes", qint64(0));
                routes->store.putTimeEntry(user.userId, *entry);
                entries.append(*entry);
            }
        const QString title = QStringLiteral("Tracked work");
        routes->store.putTimeRecord(QStringLiteral("draft"), taskId,
                                    Json{{"task_id", toStd(taskId)}, {"user_id", toStd(user.userId)}, {"title", toStd(title)},
                                         {"status", "draft"}, {"minutes", minutes}, {"project_id", nullptr}, {"project_title", nullptr}});
        routes->changed(user.userId, entries, QStringLiteral("draft"));
        return HttpResponse::json(200, Json{{"data", Json{{"task", Json{{"id", toStd(taskId)}}}, {"title", toStd(title)},
                                                          {"existing_task_id", nullptr}, {"entries", TimeRoutes::listOf(entries)}}}});
    }));

    router.add("POST", kTimeBase + QStringLiteral("/drafts/{task}/resolve"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString taskId = request.params.value(QStringLiteral("task"));
        const std::optional<Json> draft = routes->store.timeRecord(QStringLiteral("draft"), taskId);
        if (!draft || jsonString(*draft, "user_id") != user.userId)
            return TimeRoutes::notFound();
        const bool approve = jsonString(*body, "action") == QLatin1String("approve");
        const QString moveTo = jsonString(*body, "move_to");
        QList<Json> entries;
        for (Json entry : routes->userEntries(user.userId, [&taskId](const Json& e) { return timeTaskIdsOf(e).contains(taskId); })) {
            if (!approve) {
                Json allocations = Json::array();
                if (!moveTo.isEmpty())
                    allocations.push_back(Json{{"task_id", toStd(moveTo)}, {"minutes", entry.value("minutes", 0)}, {"note", nullptr}});
                entry["allocations"] = std::move(allocations);
                routes->store.putTimeEntry(user.userId, entry);
            }
            entries.append(entry);
        }
        routes->store.removeTimeRecord(QStringLiteral("draft"), taskId);
        routes->changed(user.userId, entries, approve ? QStringLiteral("draft_approve") : QStringLiteral("draft_reject"));
        return HttpResponse::json(200, Json{{"data", Json{{"entries", TimeRoutes::listOf(entries)}}}});
    }));

    // A task's minutes and pay: each person's minutes at their rate in the task's team.
    router.add("GET", kTimeBase + QStringLiteral("/earnings"), withBearer(context, [routes, &store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.queryValue(QStringLiteral("task_id"));
        if (taskId.isEmpty())
            return TimeRoutes::invalid(QStringLiteral("task_id is required"));
        qint64 minutes = 0;
        Json lines = Json::array();
        for (const Json& entry : store.timeEntriesOf(user.userId))
            for (const Json& allocation : entry.value("allocations", Json::array()))
                if (jsonString(allocation, "task_id") == taskId)
                    minutes += allocation.value("minutes", qint64(0));
        if (minutes > 0) {
            const QString team = jsonString(store.timeEntriesOf(user.userId).value(0, Json::object()), "team_id");
            const std::optional<Json> rate = store.timeRecord(QStringLiteral("rate"), team + QLatin1Char('|') + user.userId);
            const Json hourly = rate ? (*rate)["hourly_rate"] : Json(nullptr);
            const Json base = hourly.is_number() ? Json(hourly.get<double>() * double(minutes) / 60.0) : Json(nullptr);
            lines.push_back(Json{{"user_id", toStd(user.userId)}, {"minutes", minutes}, {"base_credits", base},
                                 {"hourly_rate", hourly}, {"credits", base}, {"settled_credits", 0}});
        }
        (void)routes;
        return HttpResponse::json(200, Json{{"data", Json{{"task_id", toStd(taskId)}, {"minutes", minutes},
                                                          {"multiplier", Json{{"applied", 1.0}, {"base", 1.0}, {"capped", false}}},
                                                          {"lines", std::move(lines)}, {"credits", nullptr},
                                                          {"settled_credits", nullptr}, {"can_see_all", false}}}});
    }));

    // One member's week of the team from their entries, days in the asked zone.
    router.add("GET", kTimeBase + QStringLiteral("/week"), withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (teamId.isEmpty() || !store.isTeamMember(teamId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member"), Json());
        const QDate weekStart = QDate::fromString(request.queryValue(QStringLiteral("week_start")), Qt::ISODate);
        if (!weekStart.isValid())
            return TimeRoutes::invalid(QStringLiteral("week_start must be a date"));
        QTimeZone zone(request.queryValue(QStringLiteral("tz")).toUtf8());
        if (!zone.isValid())
            zone = QTimeZone::utc();
        const QString only = request.queryValue(QStringLiteral("user_id"));
        const QString viewer = only.isEmpty() ? user.userId : only;
        // Another's week shows only to their teammates, and only the hours on work the caller may
        // see; rates, worth and pay are for the team's owners and the person themself, as the week
        // view tells its members.
        const bool own = viewer == user.userId;
        if (!own && !store.isTeamMember(teamId, viewer))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member"), Json());
        const QString role = store.teamRole(teamId, user.userId).value_or(QString());
        const bool money = own || role == QLatin1String("owner");
        qint64 total = 0;
        Json days = Json::array();
        Json tasks = Json::array();
        QHash<QString, qint64> byTask;
        QStringList taskOrder;
        qint64 perDay[7] = {};
        bool running = false;
        for (const Json& entry : store.timeEntriesOf(viewer)) {
            if (jsonString(entry, "team_id") != teamId)
                continue;
            const qint64 day = weekStart.daysTo(timeDayOf(timeMicros(entry, "started_at"), zone));
            if (day < 0 || day > 6)
                continue;
            const QStringList entryTasks = timeTaskIdsOf(entry);
            QStringList seen;
            for (const QString& taskId : entryTasks) {
                // A row gone from the store names nobody's private work; the own week keeps it.
                if (standInCanSeeTask(store, taskId, user.userId) || (own && !standInTaskRow(store, taskId)))
                    seen.append(taskId);
            }
            if (!own && !entryTasks.isEmpty() && seen.isEmpty())
                continue;
            running = running || entry["ended_at"].is_null();
            const qint64 minutes = entry.value("minutes", qint64(0));
            perDay[day] += minutes;
            total += minutes;
            for (const QString& taskId : seen) {
                if (!byTask.contains(taskId))
                    taskOrder.append(taskId);
                byTask[taskId] += minutes;
            }
        }
        for (int day = 0; day < 7; ++day)
            days.push_back(Json{{"date", toStd(weekStart.addDays(day).toString(Qt::ISODate))}, {"minutes", perDay[day]}, {"unsorted_minutes", 0}});
        for (const QString& taskId : taskOrder)
            tasks.push_back(Json{{"task_id", toStd(taskId)}, {"title", ""}, {"minutes", byTask.value(taskId)}});
        const std::optional<Json> rate =
            money ? store.timeRecord(QStringLiteral("rate"), teamId + QLatin1Char('|') + viewer) : std::nullopt;
        const Json hourly = rate ? (*rate)["hourly_rate"] : Json(nullptr);
        const Json value = hourly.is_number() ? Json(hourly.get<double>() * double(total) / 60.0) : Json(nullptr);
        const Json unrated = !money ? Json(nullptr) : hourly.is_number() ? Json(0) : Json(total);
        Json person{{"user_id", toStd(viewer)}, {"name", ""}, {"minutes", total}, {"running", running}, {"days", days},
                    {"tasks", tasks}, {"hourly_rate", hourly}, {"value_credits", value}, {"paid_credits", nullptr},
                    {"projects", Json::array()}, {"kinds", Json::array()}, {"unsorted_minutes", 0}, {"money_visible", money}};
        return HttpResponse::json(200, Json{{"data", Json{{"team_id", toStd(teamId)}, {"week_start", toStd(weekStart.toString(Qt::ISODate))},
                                                          {"tz", toStd(zone.id() == QByteArray("UTC") ? QStringLiteral("UTC") : QString::fromUtf8(zone.id()))},
                                                          {"can_see_all", false}, {"people", Json::array({person})},
                                                          {"by_project", Json::array()}, {"by_kind", Json::array()}, {"summary", ""},
                                                          {"totals", Json{{"minutes", total}, {"value_credits", value}, {"paid_credits", nullptr},
                                                                          {"unrated_minutes", unrated},
                                                                          {"unsorted_minutes", 0}}}}}});
    }));

    router.add("PUT", kTimeBase + QStringLiteral("/rates/{user}"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (teamId.isEmpty() || !routes->store.isTeamMember(teamId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member"), Json());
        if (!body->contains("hourly_rate") || !(*body)["hourly_rate"].is_number())
            return TimeRoutes::invalid(QStringLiteral("hourly_rate must be a number"));
        const QString target = request.params.value(QStringLiteral("user"));
        routes->store.putTimeRecord(QStringLiteral("rate"), teamId + QLatin1Char('|') + target, Json{{"hourly_rate", (*body)["hourly_rate"]}});
        routes->changed(user.userId, {}, QStringLiteral("rate"));
        return HttpResponse::json(200, Json{{"data", Json{{"user_id", toStd(target)}, {"hourly_rate", (*body)["hourly_rate"]}}}});
    }));

    router.add("GET", kTimeBase + QStringLiteral("/tracker"), withBearer(context, [routes](const HttpRequest&, const AuthContext& user) {
        Json sessions = Json::array();
        for (const Json& session : routes->store.timeRecords(QStringLiteral("tracker_session")))
            if (jsonString(session, "user_id") == user.userId) {
                Json wire = session;
                wire.erase("user_id");
                sessions.push_back(std::move(wire));
            }
        const QList<Json> tracking = routes->userEntries(user.userId, [](const Json& e) {
            return e["ended_at"].is_null() && jsonString(e, "source") == QLatin1String("activity");
        });
        Json drafts = Json::array();
        for (const Json& draft : routes->store.timeRecords(QStringLiteral("draft")))
            if (jsonString(draft, "user_id") == user.userId) {
                Json wire = draft;
                wire.erase("user_id");
                drafts.push_back(std::move(wire));
            }
        return HttpResponse::json(200, Json{{"data", Json{{"sessions", std::move(sessions)}, {"tracking", TimeRoutes::listOf(tracking)},
                                                          {"drafts", std::move(drafts)}, {"unsorted_days", Json::array()}}}});
    }));

    router.add("GET", kTimeBase + QStringLiteral("/tracker/config"), withBearer(context, [](const HttpRequest&, const AuthContext&) {
        return HttpResponse::json(200, Json{{"data", Json{{"agent_clis", Json::array({"claude", "codex", "aider", "gemini", "opencode", "cursor-agent"})},
                                                          {"idle_minutes", 5}, {"agent_run_max_minutes", 30}}}});
    }));

    // Each block becomes (or updates) the activity entry of its "client_id"; one under a minute is
    // "too_short", one ended by the upload is "closed".
    router.add("POST", kTimeBase + QStringLiteral("/activity"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString deviceId = jsonString(*body, "device_id");
        // Every post names its device, the last one (tracking stopped) too.
        const Json deviceName = body->value("device_name", Json());
        const Json platform = body->value("platform", Json());
        const QString sessionKey = user.userId + QLatin1Char('|') + deviceId;
        // A post with "running" false says tracking stopped on that device: it is no longer listed.
        // A device that starts or stops being listed changes the user's tracker status.
        const std::optional<Json> known = routes->store.timeRecord(QStringLiteral("tracker_session"), sessionKey);
        const bool running = body->value("running", Json(true)) != Json(false);
        const bool listingChanged = running != known.has_value();
        if (!running) {
            routes->store.removeTimeRecord(QStringLiteral("tracker_session"), sessionKey);
        } else {
            const Json startedAt = known ? known->value("started_at", Json()) : Json(toStd(isoFromMicros(nowMicros())));
            routes->store.putTimeRecord(QStringLiteral("tracker_session"), sessionKey,
                                        Json{{"user_id", toStd(user.userId)}, {"device_id", toStd(deviceId)},
                                             {"device_name", deviceName}, {"platform", platform},
                                             {"started_at", startedAt}, {"last_seen_at", toStd(isoFromMicros(nowMicros()))}});
        }
        const Json blocks = body->value("blocks", Json::array());
        if (!blocks.is_array())
            return HttpResponse::errorForm(422, QStringLiteral("invalid_request"), QStringLiteral("blocks must be a list"), Json());
        for (const Json& block : blocks)
            if (routes->store.timeRecord(QStringLiteral("tracker_refuse"), jsonString(block, "client_id")))
                return HttpResponse::errorForm(422, QStringLiteral("block_refused"), QStringLiteral("A block was refused"), Json());
        Json results = Json::array();
        QList<Json> written;
        for (const Json& block : blocks) {
            const QString clientId = jsonString(block, "client_id");
            if (clientId.isEmpty())
                continue;
            if (const std::optional<Json> script = routes->store.timeRecord(QStringLiteral("tracker_block_script"), clientId)) {
                // A scripted answer; a "closed" one with an end ends the block's entry there.
                const QString status = jsonString(*script, "status").isEmpty() ? QStringLiteral("unchanged") : jsonString(*script, "status");
                Json result{{"client_id", toStd(clientId)}, {"status", toStd(status)}, {"task_refused", script->value("task_refused", false)}};
                if (status != QLatin1String("discarded") && status != QLatin1String("too_short")) {
                    const std::optional<qint64> start = microsFromIso(jsonString(block, "started_at"));
                    const QList<Json> existing = routes->userEntries(user.userId, [&clientId](const Json& e) { return jsonString(e, "client_id") == clientId; });
                    if (start || !existing.isEmpty()) {
                        Json entry = existing.isEmpty() ? timeNewEntry(user.userId, block.value("team_id", Json()), {}, *start, QStringLiteral("activity"))
                                                        : existing.first();
                        entry["client_id"] = toStd(clientId);
                        entry["device_id"] = toStd(deviceId);
                        entry["device_name"] = deviceName;
                        timeApplyBlock(entry, block);
                        if (script->value("task_refused", false) == true)
                            entry["allocations"] = Json::array();
                        if (const std::optional<qint64> end = microsFromIso(jsonString(*script, "ended_at")))
                            timeSetEnd(entry, *end);
                        routes->store.putTimeEntry(user.userId, entry);
                        written.append(entry);
                        result["entry_id"] = entry["id"];
                        result["ended_at"] = entry["ended_at"];
                    }
                }
                results.push_back(std::move(result));
                continue;
            }
            const std::optional<qint64> start = microsFromIso(jsonString(block, "started_at"));
            const std::optional<qint64> end = microsFromIso(jsonString(block, "ended_at"));
            if (!start) {
                results.push_back(Json{{"client_id", toStd(clientId)}, {"status", "discarded"}});
                continue;
            }
            if (end && *end - *start < kTimeMinuteMicros) {
                results.push_back(Json{{"client_id", toStd(clientId)}, {"status", "too_short"}});
                continue;
            }
            const QList<Json> existing = routes->userEntries(user.userId, [&clientId](const Json& e) { return jsonString(e, "client_id") == clientId; });
            Json entry = existing.isEmpty() ? timeNewEntry(user.userId, block.value("team_id", Json()), {}, *start, QStringLiteral("activity"))
                                            : existing.first();
            entry["client_id"] = toStd(clientId);
            entry["device_id"] = toStd(deviceId);
            entry["device_name"] = deviceName;
            entry["platform"] = platform;
            timeApplyBlock(entry, block);
            entry["last_active_at"] = block.value("last_active_at", Json());
            if (end)
                timeSetEnd(entry, *end);
            routes->store.putTimeEntry(user.userId, entry);
            written.append(entry);
            results.push_back(Json{{"client_id", toStd(clientId)}, {"entry_id", entry["id"]}, {"status", end ? "closed" : "unchanged"},
                                   {"task_refused", false}, {"ended_at", entry["ended_at"]}});
        }
        if (!written.isEmpty() || listingChanged)
            routes->changed(user.userId, written, QStringLiteral("activity"));
        else
            noteWriteUnchanged(request); // a heartbeat: no entry kept and the device listed as before
        return HttpResponse::json(200, Json{{"data", std::move(results)}});
    }));

    // Where a resource's time goes, first rule that holds, only ever to a task the caller may see
    // and not in the trash: its context names "task:<id>" ("jev");
    // the product's window shows a task ("inside"), or a room holding tasks ("inside", the room's
    // first open task, its others suggested); an address worked in links to a task ("link"); a word
    // (four letters or more) of the resource, the recent steps' titles or the project hint is in a
    // task's title ("link"); else the task of the activity it was in stays ("fallback"); else an
    // open activity the app sent already lists the resource: its task ("fallback"), not work
    // ("not_work") or nothing yet ("none"). Only tasks the caller may see are answered. An answer
    // on a task names the open activity on that task last in focus ("activity_id"), so the app
    // puts the time with it rather than beside it.
    router.add("POST", kTimeBase + QStringLiteral("/match"), withBearer(context, [routes](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        Store& store = routes->store;
        // The open activities the resource may go to: objects with an id, as the app sends them.
        std::vector<Json> activities;
        const Json sentActivities = body->value("activities", Json::array());
        if (sentActivities.is_array())
            for (const Json& activity : sentActivities)
                if (activity.is_object() && hasString(activity, "id"))
                    activities.push_back(activity);
        // The activity on `taskId` last in focus (ISO times in UTC order as text).
        const auto activityOn = [&activities](const Json& taskId) {
            const Json* latest = nullptr;
            if (taskId.is_string())
                for (const Json& activity : activities)
                    if (activity.value("not_work", false) != true && activity.value("task_id", Json()) == taskId
                        && (!latest || jsonString(activity, "last_focus_at") > jsonString(*latest, "last_focus_at")))
                        latest = &activity;
            return latest ? latest->value("id", Json()) : Json();
        };
        const auto answer = [&activityOn](const Json& taskId, const char* reason, Json suggestions = Json::array(), Json role = Json(),
                                          Json activityId = Json()) {
            Json data{{"task_id", taskId}, {"reason", reason}, {"suggestions", std::move(suggestions)}};
            if (!role.is_null())
                data["role"] = std::move(role);
            if (activityId.is_null())
                activityId = activityOn(taskId);
            if (!activityId.is_null())
                data["activity_id"] = std::move(activityId);
            return HttpResponse::json(200, Json{{"data", std::move(data)}});
        };
        // A task of a workspace the caller is not in, or one in the trash, is never theirs to track.
        const auto visible = [&](const QString& taskId) {
            const std::optional<TaskRecord> task = taskId.isEmpty() ? std::nullopt : store.task(taskId);
            return task && !task->row.value("deleted_at", Json()).is_string()
                   && !standInForeignTeam(store, jsonString(task->row, "team_id"), user.userId)
                   && standInCanSeeTask(store, taskId, user.userId);
        };
        // Every key of the question, whichever rule answers it.
        const Json resource = body->value("resource", Json::object());
        const Json focused = body->value("focused_task_id", Json());
        const QString focusedRoom = jsonString(*body, "focused_room_id");
        const Json recent = body->value("recent", Json::array());
        QStringList urls = timeTexts(*body, "urls");
        const QString projectHint = jsonString(*body, "project_hint");
        const QString lastTask = jsonString(*body, "last_task_id");
        const QString resourceContext = jsonString(resource, "context");
        const qsizetype at = resourceContext.indexOf(QLatin1String("task:"));
        if (at >= 0) {
            const QString taskId = resourceContext.mid(at + 5).section(QLatin1Char(' '), 0, 0);
            if (visible(taskId))
                return answer(toStd(taskId), "jev", Json::array(), "primary");
        }
        if (focused.is_string() && visible(QString::fromStdString(focused.get<std::string>())))
            return answer(focused, "inside");
        if (!focusedRoom.isEmpty() && store.isParticipant(focusedRoom, user.userId)) {
            QStringList inRoom;
            for (const TaskRecord& task : store.tasks())
                if (jsonString(task.row, "chat_room_id") == focusedRoom && jsonString(task.row, "status") != QLatin1String("done")
                    && visible(jsonString(task.row, "id")))
                    inRoom.append(jsonString(task.row, "id"));
            if (!inRoom.isEmpty()) {
                Json others = Json::array();
                for (qsizetype i = 1; i < inRoom.size(); ++i)
                    others.push_back(Json{{"task_id", toStd(inRoom[i])}, {"reason", "inside"}});
                return answer(toStd(inRoom.first()), "inside", std::move(others));
            }
        }
        // The addresses worked in: the list sent, then each recent step's own.
        if (recent.is_array())
            for (const Json& step : recent)
                if (step.is_object() && hasString(step, "url") && !urls.contains(jsonString(step, "url")))
                    urls.append(jsonString(step, "url"));
        static const QRegularExpression taskPath(QStringLiteral("/tasks/([^/?#]+)"));
        for (const QString& url : urls) {
            const QRegularExpressionMatch found = taskPath.match(url);
            if (found.hasMatch() && visible(found.captured(1)))
                return answer(toStd(found.captured(1)), "link");
        }
        QStringList texts;
        for (const char* key : {"title", "context", "folder"})
            texts.append(jsonString(resource, key));
        if (recent.is_array())
            for (const Json& step : recent)
                if (step.is_object())
                    texts.append(jsonString(step, "title"));
        texts.append(projectHint);
        QStringList words;
        for (const QString& text : texts)
            for (const QString& word : text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts))
                if (word.size() >= 4 && !words.contains(word))
                    words.push_back(word);
        if (!words.isEmpty())
            for (const TaskRecord& task : store.tasks()) {
                const QString title = jsonString(task.row, "title").toLower();
                for (const QString& word : words)
                    if (title.contains(word) && visible(jsonString(task.row, "id")))
                        return answer(task.row.value("id", Json()), "link");
            }
        if (visible(lastTask))
            return answer(toStd(lastTask), "fallback");
        // The resource as an activity lists its own: "app · context", and " · branch" with both.
        QString shown = jsonString(resource, "app");
        if (const QString label = jsonString(resource, "context"); !label.isEmpty()) {
            shown += QStringLiteral(" \u00B7 ") + label;
            if (const QString branch = jsonString(resource, "branch"); !branch.isEmpty())
                shown += QStringLiteral(" \u00B7 ") + branch;
        }
        for (const Json& activity : activities) {
            const Json listed = activity.value("resources", Json::array());
            if (shown.isEmpty() || !listed.is_array()
                || std::find(listed.begin(), listed.end(), Json(toStd(shown))) == listed.end())
                continue;
            const Json id = activity.value("id", Json());
            if (activity.value("not_work", false) == true)
                return answer(Json(), "not_work", Json::array(), Json(), id);
            const QString taskId = jsonString(activity, "task_id");
            if (visible(taskId))
                return answer(toStd(taskId), "fallback", Json::array(), Json(), id);
            return answer(Json(), "none", Json::array(), Json(), id);
        }
        return answer(Json(), "none");
    }));

    router.add("POST", kTimeBase + QStringLiteral("/tracker/judge-change"), withBearer(context, [routes](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (const std::optional<Json> script = routes->store.timeRecord(QStringLiteral("tracker_judge"), QStringLiteral("next"))) {
            routes->store.removeTimeRecord(QStringLiteral("tracker_judge"), QStringLiteral("next"));
            const bool ended = script->value("ended", false) == true;
            return HttpResponse::json(200, Json{{"data", Json{{"ended", ended}, {"confidence", 0.8}, {"reason", "scripted"}}}});
        }
        const bool closed = jsonString(body->value("change", Json::object()), "kind") == QLatin1String("closed");
        return HttpResponse::json(200, Json{{"data", Json{{"ended", closed}, {"confidence", closed ? 0.9 : 0.1}, {"reason", closed ? "closed" : "open"}}}});
    }));

    // Apps and sites whose names hold a leisure word are "never", a personal word "hide", the rest
    // "track"; the switches above refuse requests or leave keys unanswered.
    router.add("POST", kTimeBase + QStringLiteral("/tracker/classify"), withBearer(context, [routes](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        Store& store = routes->store;
        if (const std::optional<Json> fail = store.timeRecord(QStringLiteral("tracker_classify"), QStringLiteral("fail"))) {
            const qint64 left = fail->value("requests", 0) - 1;
            standInFailTrackerClassify(store, int(left));
            return HttpResponse::errorForm(503, QStringLiteral("unavailable"), QStringLiteral("classifier unavailable"), Json::object());
        }
        std::optional<QStringList> only;
        if (const std::optional<Json> limit = store.timeRecord(QStringLiteral("tracker_classify"), QStringLiteral("only")))
            only = timeTexts(*limit, "names");
        static const QStringList kLeisure{QStringLiteral("game"), QStringLiteral("music"), QStringLiteral("video"),
                                          QStringLiteral("netflix"), QStringLiteral("youtube"), QStringLiteral("steam")};
        static const QStringList kPersonal{QStringLiteral("bank"), QStringLiteral("health"), QStringLiteral("dating")};
        const auto holds = [](const QStringList& words, const QString& lower) {
            return std::any_of(words.begin(), words.end(), [&lower](const QString& w) { return lower.contains(w); });
        };
        const auto level = [&holds](const QString& text) {
            const QString lower = text.toLower();
            return holds(kLeisure, lower) ? "never" : holds(kPersonal, lower) ? "hide" : "track";
        };
        Json apps = Json::array();
        for (const Json& app : body->value("apps", Json::array())) {
            if (only && !only->contains(jsonString(app, "id")))
                continue;
            apps.push_back(Json{{"id", app.value("id", Json())}, {"platform", app.value("platform", Json())},
                                {"level", level(jsonString(app, "name") + QLatin1Char(' ') + jsonString(app, "id"))}});
        }
        Json sites = Json::array();
        for (const QString& site : timeTexts(*body, "sites"))
            if (!only || only->contains(site))
                sites.push_back(Json{{"domain", toStd(site)}, {"level", level(site)}});
        return HttpResponse::json(200, Json{{"data", Json{{"apps", std::move(apps)}, {"sites", std::move(sites)}}}});
    }));
}

} // namespace tolvik::devbackend
