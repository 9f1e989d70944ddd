#include "models/time_tracking/tracker_records.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

Instant trackerRequiredTime(const Json& json, std::string_view key)
{
    return readEntryTime(record_json::requiredText(json, key), key);
}

template<typename Read>
void forEachTrackerObject(const Json& json, std::string_view key, Read read)
{
    if (const Json* list = record_json::optionalList(json, key))
        for (const Json& item : *list)
            if (item.is_object())
                read(item);
}

bool trackerHasTextKey(const Json& item, std::string_view key)
{
    return JsonRead::text(item, key).has_value();
}

// A text list: a JSON list gives its texts (empty stays empty), anything else the default.
QStringList trackerTextListOr(const Json& json, std::string_view key, const QStringList& fallback)
{
    const Json* value = JsonRead::field(json, key);
    return value && value->is_array() ? JsonRead::stringList(*value) : fallback;
}

} // namespace

TrackerSession TrackerSession::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerSession session;
    session.deviceId = record_json::requiredText(json, "device_id");
    session.deviceName = record_json::optionalText(json, "device_name");
    session.platform = record_json::optionalText(json, "platform");
    session.startedAt = trackerRequiredTime(json, "started_at");
    session.lastSeenAt = trackerRequiredTime(json, "last_seen_at");
    return session;
}

Json TrackerSession::toJson() const
{
    return Json{{"device_id", deviceId},
                {"device_name", record_json::textOrNull(deviceName)},
                {"platform", record_json::textOrNull(platform)},
                {"started_at", formatWireTime(startedAt)},
                {"last_seen_at", formatWireTime(lastSeenAt)}};
}

TrackerDraft TrackerDraft::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerDraft draft;
    draft.taskId = record_json::requiredText(json, "task_id");
    draft.title = record_json::optionalText(json, "title");
    draft.status = record_json::optionalText(json, "status");
    draft.minutes = record_json::wholeNumber(json, "minutes");
    draft.projectId = record_json::optionalText(json, "project_id");
    draft.projectTitle = record_json::optionalText(json, "project_title");
    return draft;
}

Json TrackerDraft::toJson() const
{
    return Json{{"task_id", taskId},
                {"title", record_json::textOrNull(title)},
                {"status", record_json::textOrNull(status)},
                {"minutes", minutes},
                {"project_id", record_json::textOrNull(projectId)},
                {"project_title", record_json::textOrNull(projectTitle)}};
}

TrackerStatus TrackerStatus::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerStatus status;
    forEachTrackerObject(json, "sessions", [&status](const Json& item) { status.sessions.push_back(TrackerSession::fromJson(item)); });
    status.tracking = timeEntriesFromJson(json, "tracking");
    forEachTrackerObject(json, "drafts", [&status](const Json& item) {
        if (trackerHasTextKey(item, "task_id"))
            status.drafts.push_back(TrackerDraft::fromJson(item));
    });
    forEachTrackerObject(json, "unsorted_days", [&status](const Json& item) {
        const std::optional<QString> day = JsonRead::text(item, "day");
        const std::optional<Instant> time = day ? parseIsoLenient(*day, ZonelessAs::Local) : std::nullopt;
        if (time)
            status.unsortedDays.push_back({*time, record_json::wholeNumber(item, "minutes")});
    });
    return status;
}

Json TrackerStatus::toJson() const
{
    Json json = Json::object();
    Json sessionList = Json::array();
    for (const TrackerSession& session : sessions)
        sessionList.push_back(session.toJson());
    json["sessions"] = std::move(sessionList);
    json["tracking"] = timeEntriesToJson(tracking);
    Json draftList = Json::array();
    for (const TrackerDraft& draft : drafts)
        draftList.push_back(draft.toJson());
    json["drafts"] = std::move(draftList);
    Json days = Json::array();
    for (const TrackerUnsortedDay& day : unsortedDays)
        days.push_back(Json{{"day", entryDayText(day.day)}, {"minutes", day.minutes}});
    json["unsorted_days"] = std::move(days);
    return json;
}

TrackerDraftAnswer TrackerDraftAnswer::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerDraftAnswer answer;
    if (const Json* task = JsonRead::object(json, "task"))
        answer.taskId = record_json::optionalText(*task, "id");
    answer.existingTaskId = record_json::optionalText(json, "existing_task_id");
    // Checked, not kept: a malformed answer fails as a whole.
    (void)record_json::optionalText(json, "title");
    (void)timeEntriesFromJson(json, "entries");
    return answer;
}

QStringList TrackerConfig::defaultAgentClis()
{
    return {QStringLiteral("claude"), QStringLiteral("codex"),    QStringLiteral("aider"),
            QStringLiteral("gemini"), QStringLiteral("opencode"), QStringLiteral("cursor-agent")};
}

QStringList TrackerConfig::defaultOwnSites()
{
    return {QStringLiteral("tolvik.app"), QStringLiteral("tolvik.com"), QStringLiteral("tolvik.dev"),
            QStringLiteral("tolvik.io")};
}

QStringList TrackerConfig::defaultOwnApps()
{
    return {QStringLiteral("app.tolvik.desktop"), QStringLiteral("app.tolvik.desktop.share"),
            QStringLiteral("tolvik"), QStringLiteral("tolvik.desktop"), QStringLiteral("Tolvik.exe")};
}

TrackerConfig TrackerConfig::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerConfig config;
    config.agentClis = trackerTextListOr(json, "agent_clis", config.agentClis);
    config.idleMinutes = record_json::optionalWholeNumber(json, "idle_minutes").value_or(config.idleMinutes);
    config.agentRunMaxMinutes =
        record_json::optionalWholeNumber(json, "agent_run_max_minutes").value_or(config.agentRunMaxMinutes);
    config.ownSites = trackerTextListOr(json, "own_sites", config.ownSites);
    config.ownApps = trackerTextListOr(json, "own_apps", config.ownApps);
    return config;
}

Json TrackerConfig::toJson() const
{
    return Json{{"agent_clis", record_json::textList(agentClis)},
                {"idle_minutes", idleMinutes},
                {"agent_run_max_minutes", agentRunMaxMinutes},
                {"own_sites", record_json::textList(ownSites)},
                {"own_apps", record_json::textList(ownApps)}};
}

TrackerMatchAnswer TrackerMatchAnswer::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerMatchAnswer answer;
    answer.taskId = record_json::optionalText(json, "task_id");
    answer.reason = record_json::textOr(json, "reason", QStringLiteral("none"));
    forEachTrackerObject(json, "suggestions", [&answer](const Json& item) {
        if (const std::optional<QString> taskId = JsonRead::text(item, "task_id"))
            answer.suggestions.push_back({*taskId, record_json::optionalText(item, "reason")});
    });
    answer.projectId = record_json::optionalText(json, "project_id");
    answer.activityId = record_json::optionalText(json, "activity_id");
    const std::optional<QString> role = JsonRead::text(json, "role");
    if (role && (*role == QLatin1String("primary") || *role == QLatin1String("secondary") || *role == QLatin1String("shared")))
        answer.role = role;
    return answer;
}

TrackerJudgeAnswer TrackerJudgeAnswer::fromJson(const Json& json)
{
    record_json::requireObject(json);
    (void)record_json::optionalDecimal(json, "confidence");
    (void)record_json::optionalText(json, "reason");
    return TrackerJudgeAnswer{record_json::trueOnly(json, "ended")};
}

TrackerBlockResult TrackerBlockResult::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerBlockResult result;
    result.clientId = record_json::requiredText(json, "client_id");
    result.entryId = record_json::optionalText(json, "entry_id");
    result.status = record_json::textOr(json, "status", QStringLiteral("unchanged"));
    result.taskRefused = record_json::trueOnly(json, "task_refused");
    if (const std::optional<QString> ended = JsonRead::text(json, "ended_at"))
        result.endedAt = parseIsoLenient(*ended, ZonelessAs::Local);
    return result;
}

ReassignUndo ReassignUndo::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ReassignUndo undo;
    if (const Json* ids = record_json::optionalList(json, "entry_ids"))
        undo.entryIds = JsonRead::stringList(*ids);
    undo.taskId = record_json::optionalText(json, "task_id");
    undo.notWork = record_json::flagOr(json, "not_work", false);
    undo.raw = json;
    return undo;
}

Json ReassignUndo::toJson() const
{
    Json json = raw.is_object() ? raw : Json::object();
    json["entry_ids"] = record_json::textList(entryIds);
    json["task_id"] = record_json::textOrNull(taskId);
    json["not_work"] = notWork;
    return json;
}

ReassignResult ReassignResult::fromAnswer(const Json& answer)
{
    ReassignResult result;
    result.entries = timeEntriesFromJson(answer, "data");
    if (const Json* undo = JsonRead::field(answer, "undo"); undo && undo->is_array())
        for (const Json& item : *undo)
            if (item.is_object())
                result.undo.push_back(ReassignUndo::fromJson(item));
    return result;
}

DeleteResult DeleteResult::fromData(const Json& data)
{
    DeleteResult result;
    if (!data.is_object())
        return result;
    if (const Json* ids = record_json::optionalList(data, "entry_ids"))
        result.entryIds = JsonRead::stringList(*ids);
    result.entries = timeEntriesFromJson(data, "entries");
    result.deletedSeconds = record_json::wholeNumber(data, "deleted_seconds");
    result.undo = record_json::optionalText(data, "undo");
    return result;
}

} // namespace tolvik
