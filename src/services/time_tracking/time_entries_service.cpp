#include "services/time_tracking/time_entries_service.h"

#include "models/common/record_json.h"
#include "services/session/session_service.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

namespace tolvik {

namespace {

const QString kEntriesPath = QStringLiteral("/time-entries");

Json entriesSpan(const TimeSpan& span)
{
    return Json{{"started_at", formatWireTime(span.start)}, {"ended_at", formatWireTime(span.end)}};
}

Json entriesSpans(const std::vector<TimeSpan>& spans)
{
    Json list = Json::array();
    for (const TimeSpan& span : spans)
        list.push_back(entriesSpan(span));
    return list;
}

Json entriesJsonList(const std::vector<Json>& items)
{
    Json list = Json::array();
    for (const Json& item : items)
        list.push_back(item);
    return list;
}

std::optional<QString> entriesNextCursor(const Json& answer)
{
    return JsonRead::text(answer, "next_cursor");
}

} // namespace

TimeEntriesService::TimeEntriesService(BackendJsonClient client, std::function<QString()> deviceZone)
    : _client(std::move(client)), _deviceZone(std::move(deviceZone))
{
    if (!_deviceZone)
        _deviceZone = [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); };
}

TimeEntriesService& TimeEntriesService::of(AccountSession& session)
{
    return sessionService<TimeEntriesService>(session, [](AccountSession& owner) {
        return std::make_unique<TimeEntriesService>(clientWith(owner.credentials().currentToken));
    });
}

BackendJsonClient TimeEntriesService::clientWith(AccessTokenSource tokens)
{
    return BackendJsonClient(std::move(tokens), QStringLiteral("/api/v1"), kReceiveTimeoutMs,
                             BackendJsonClient::kConnectTimeoutMs);
}

QString TimeEntriesService::deviceTimezone() const
{
    const QString zone = _deviceZone();
    return zone.isEmpty() ? QStringLiteral("UTC") : zone;
}

QCoro::Task<RunningEntries> TimeEntriesService::running() const
{
    const Json answer = co_await _client.get(kEntriesPath + QStringLiteral("/running"));
    co_return RunningEntries{timeEntriesFromJson(answer, "data"), timeEntriesFromJson(answer, "paused"),
                             timeEntriesFromJson(answer, "tracking")};
}

QCoro::Task<std::vector<TimeEntry>> TimeEntriesService::start(QStringList taskIds, std::optional<QString> teamId,
                                                              bool manual) const
{
    Json body{{"task_ids", record_json::textList(taskIds)}, {"note", nullptr}, {"team_id", record_json::textOrNull(teamId)}};
    if (manual)
        body["manual"] = true;
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/start"), std::move(body));
    co_return timeEntriesFromJson(answer, "data");
}

QCoro::Task<StopResult> TimeEntriesService::stop(QString taskId, bool pause) const
{
    Json stopped{{"task_id", taskId}, {"note", nullptr}, {"pause", pause}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/stop"), std::move(stopped));
    StopResult result;
    const Json data = envelopeData(answer);
    if (data.is_object())
        result.entry = TimeEntry::fromJson(data);
    const Json* discarded = JsonRead::field(answer, "discarded");
    result.discarded = discarded && discarded->is_boolean() && discarded->get<bool>();
    co_return result;
}

QCoro::Task<LogResult> TimeEntriesService::log(Instant startedAt, Instant endedAt, QStringList taskIds,
                                               std::optional<QString> note, std::optional<QString> teamId,
                                               QString idempotencyKey) const
{
    Json payload{{"started_at", formatWireTime(startedAt)},
                 {"ended_at", formatWireTime(endedAt)},
                 {"task_ids", record_json::textList(taskIds)},
                 {"note", record_json::textOrNull(note)},
                 {"team_id", record_json::textOrNull(teamId)},
                 {"idempotency_key", idempotencyKey}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/"), std::move(payload));
    LogResult result{TimeEntry::fromJson(jsonObject(envelopeData(answer))), false};
    const Json* replayed = JsonRead::field(answer, "replayed");
    result.replayed = replayed && replayed->is_boolean() && replayed->get<bool>();
    co_return result;
}

QCoro::Task<TimeEntry> TimeEntriesService::edit(QString entryId, TimeEntryEdit edit) const
{
    const QString path = kEntriesPath + QLatin1Char('/') + BackendJsonClient::pathPart(entryId);
    Json body = Json::object();
    if (edit.startedAt)
        body["started_at"] = formatWireTime(*edit.startedAt);
    if (edit.endedAt)
        body["ended_at"] = formatWireTime(*edit.endedAt);
    if (edit.note || edit.clearNote)
        body["note"] = record_json::textOrNull(edit.note);
    if (edit.taskNotes) {
        Json notes = Json::object();
        for (const auto& [taskId, note] : *edit.taskNotes)
            notes[taskId.toStdString()] = record_json::textOrNull(note);
        body["task_notes"] = std::move(notes);
    }
    const Json answer = co_await _client.patch(path, std::move(body));
    co_return TimeEntry::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<std::vector<TimeEntry>> TimeEntriesService::editPause(QString entryId, Instant start, Instant end) const
{
    const QString path = kEntriesPath + QLatin1Char('/') + BackendJsonClient::pathPart(entryId) + QStringLiteral("/pause");
    const Json answer = co_await _client.patch(path, entriesSpan({start, end}));
    co_return timeEntriesFromJson(answer, "data");
}

QCoro::Task<TimeEntry> TimeEntriesService::deletePause(QString entryId) const
{
    const QString path = kEntriesPath + QLatin1Char('/') + BackendJsonClient::pathPart(entryId) + QStringLiteral("/pause");
    const Json answer = co_await _client.del(path);
    co_return TimeEntry::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<TimeEntryPage> TimeEntriesService::forTask(QString taskId) const
{
    TimeEntryPage page;
    std::optional<QString> cursor;
    QSet<QString> readCursors;
    for (int request = 0; request < kMaxTaskPages; ++request) {
        // A cursor met again would read the same pages forever: what was read stands, as partial.
        if (cursor && readCursors.contains(*cursor))
            break;
        if (cursor)
            readCursors.insert(*cursor);
        Json query{{"task_id", taskId}, {"limit", kPageLimit}, {"cursor", record_json::textOrNull(cursor)}};
        const Json answer = co_await _client.get(kEntriesPath + QStringLiteral("/"), std::move(query));
        std::vector<TimeEntry> entries = timeEntriesFromJson(answer, "data");
        page.entries.insert(page.entries.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        cursor = entriesNextCursor(answer);
        if (!cursor)
            break;
    }
    page.nextCursor = cursor;
    co_return page;
}

QCoro::Task<TimeEntryPage> TimeEntriesService::mine(std::optional<QString> cursor, Instant since, Instant until) const
{
    Json query{{"since", formatWireTime(since)},
               {"until", formatWireTime(until)},
               {"cursor", record_json::textOrNull(cursor)},
               {"limit", kPageLimit}};
    const Json answer = co_await _client.get(kEntriesPath + QStringLiteral("/"), std::move(query));
    co_return TimeEntryPage{timeEntriesFromJson(answer, "data"), entriesNextCursor(answer)};
}

QCoro::Task<TaskEarnings> TimeEntriesService::earnings(QString taskId) const
{
    Json query{{"task_id", taskId}};
    const Json answer = co_await _client.get(kEntriesPath + QStringLiteral("/earnings"), std::move(query));
    co_return TaskEarnings::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<DeleteResult>
TimeEntriesService::deleteEntries(QStringList entryIds,
                                  std::optional<std::vector<std::pair<QString, std::vector<TimeSpan>>>> pieces) const
{
    Json body = Json::object();
    if (pieces) {
        Json list = Json::array();
        for (const auto& [entryId, spans] : *pieces)
            list.push_back(Json{{"entry_id", entryId}, {"spans", entriesSpans(spans)}});
        body["pieces"] = std::move(list);
    } else {
        body["entry_ids"] = record_json::textList(entryIds);
    }
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/delete"), std::move(body));
    co_return DeleteResult::fromData(envelopeData(answer));
}

QCoro::Task<DeleteResult> TimeEntriesService::restoreDeleted(QString undoToken) const
{
    Json restore{{"restore", undoToken}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/delete"), std::move(restore));
    co_return DeleteResult::fromData(envelopeData(answer));
}

QCoro::Task<ReassignResult> TimeEntriesService::reassign(TimeEntryReassign change) const
{
    Json body{{"entry_ids", record_json::textList(change.entryIds)},
              {"task_id", record_json::textOrNull(change.taskId)},
              {"not_work", change.notWork}};
    if (change.appId)
        body["app_id"] = *change.appId;
    if (change.wholeRun)
        body["whole_run"] = true;
    if (change.spans)
        body["spans"] = entriesSpans(*change.spans);
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/reassign"), std::move(body));
    co_return ReassignResult::fromAnswer(answer);
}

QCoro::Task<ReassignResult> TimeEntriesService::restore(std::vector<ReassignUndo> undo) const
{
    Json records = Json::array();
    for (const ReassignUndo& record : undo)
        records.push_back(record.toJson());
    Json restore{{"restore", std::move(records)}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/reassign"), std::move(restore));
    co_return ReassignResult::fromAnswer(answer);
}

QCoro::Task<std::vector<TimeEntry>> TimeEntriesService::resolveDraft(QString taskId, bool approve,
                                                                     std::optional<QString> moveTo) const
{
    const QString path = kEntriesPath + QStringLiteral("/drafts/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/resolve");
    Json body{{"action", approve ? "approve" : "reject"}};
    if (!approve && moveTo)
        body["move_to"] = *moveTo;
    const Json answer = co_await _client.post(path, std::move(body));
    const Json data = envelopeData(answer);
    co_return data.is_object() ? timeEntriesFromJson(data, "entries") : std::vector<TimeEntry>{};
}

QCoro::Task<TrackerDraftAnswer> TimeEntriesService::draft(QStringList entryIds, std::vector<Json> recent) const
{
    Json fields{{"entry_ids", record_json::textList(entryIds)}, {"team_id", nullptr}, {"recent", entriesJsonList(recent)}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/drafts"), std::move(fields));
    co_return TrackerDraftAnswer::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<WeekReport> TimeEntriesService::weekReport(QString teamId, std::optional<QString> userId, Instant weekStart) const
{
    Json query{{"team_id", teamId},
               {"week_start", entryDayText(weekStart)},
               {"tz", deviceTimezone()},
               {"user_id", record_json::textOrNull(userId)}};
    const Json answer = co_await _client.get(kEntriesPath + QStringLiteral("/week"), std::move(query));
    co_return WeekReport::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<void> TimeEntriesService::setRate(QString teamId, QString userId, double hourlyRate) const
{
    const QString path = kEntriesPath + QStringLiteral("/rates/") + BackendJsonClient::pathPart(userId);
    Json rate{{"team_id", teamId}, {"hourly_rate", hourlyRate}};
    (void)co_await _client.put(path, std::move(rate));
}

QCoro::Task<TrackerStatus> TimeEntriesService::trackerStatus() const
{
    Json query{{"tz", deviceTimezone()}};
    const Json answer = co_await _client.get(kEntriesPath + QStringLiteral("/tracker"), std::move(query));
    co_return TrackerStatus::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<TrackerConfig> TimeEntriesService::trackerConfig() const
{
    const Json answer = co_await _client.get(kEntriesPath + QStringLiteral("/tracker/config"));
    co_return TrackerConfig::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<std::vector<TrackerBlockResult>> TimeEntriesService::activity(std::vector<Json> blocks, QString deviceId,
                                                                          QString deviceName, bool running) const
{
    Json values{{"device_id", deviceId},
                {"device_name", deviceName},
                {"platform", kWirePlatform},
                {"running", running},
                {"blocks", entriesJsonList(blocks)}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/activity"), std::move(values));
    std::vector<TrackerBlockResult> results;
    const Json data = envelopeData(answer);
    if (data.is_array())
        for (const Json& item : data)
            if (item.is_object() && JsonRead::text(item, "client_id"))
                results.push_back(TrackerBlockResult::fromJson(item));
    co_return results;
}

QCoro::Task<TrackerMatchAnswer> TimeEntriesService::match(TrackerMatchQuery query) const
{
    Json body{{"focused_task_id", record_json::textOrNull(query.focusedTaskId)},
              {"focused_room_id", record_json::textOrNull(query.focusedRoomId)},
              {"urls", record_json::textList(query.urls)},
              {"recent", entriesJsonList(query.recent)},
              {"last_task_id", record_json::textOrNull(query.lastTaskId)},
              {"project_hint", record_json::textOrNull(query.projectHint)}};
    if (!query.activities.empty())
        body["activities"] = entriesJsonList(query.activities);
    body["resource"] = query.resource;
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/match"), std::move(body));
    co_return TrackerMatchAnswer::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<TrackerJudgeAnswer> TimeEntriesService::judgeChange(Json activity, Json resource) const
{
    Json args{{"activity", std::move(activity)}, {"change", Json{{"kind", "closed"}, {"resource", std::move(resource)}}}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/tracker/judge-change"), std::move(args));
    co_return TrackerJudgeAnswer::fromJson(jsonObject(envelopeData(answer)));
}

QCoro::Task<TrackerJudgements> TimeEntriesService::classify(std::vector<TrackerClassifiedApp> apps, QStringList sites) const
{
    QHash<QString, QString> names;
    Json appList = Json::array();
    for (const TrackerClassifiedApp& app : apps) {
        names.insert(app.platform + QLatin1Char('|') + app.id, app.name);
        appList.push_back(Json{{"id", app.id}, {"platform", app.platform}, {"name", app.name}});
    }
    Json classified{{"apps", std::move(appList)}, {"sites", record_json::textList(sites)}};
    const Json answer = co_await _client.post(kEntriesPath + QStringLiteral("/tracker/classify"), std::move(classified));
    co_return TrackerJudgements::fromJson(jsonObject(envelopeData(answer)), names);
}

} // namespace tolvik
