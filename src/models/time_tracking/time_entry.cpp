#include "models/time_tracking/time_entry.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/json/json_writer.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tolvik {

namespace {

// A list of records: absent or null is empty, non-object items are skipped.
template<typename Read>
void forEachEntryObject(const Json& json, std::string_view key, Read read)
{
    const Json* list = record_json::optionalList(json, key);
    if (!list)
        return;
    for (const Json& item : *list)
        if (item.is_object())
            read(item);
}

std::optional<Instant> optionalEntryTime(const Json& json, std::string_view key)
{
    const std::optional<QString> text = record_json::optionalText(json, key);
    if (!text)
        return std::nullopt;
    return readEntryTime(*text, key);
}

Json entryTimeOrNull(const std::optional<Instant>& time)
{
    return time ? Json(formatWireTime(*time)) : Json(nullptr);
}

} // namespace

Instant readEntryTime(const QString& text, std::string_view key)
{
    const std::optional<Instant> time = parseIsoLenient(text, ZonelessAs::Local);
    if (!time)
        throw RecordFormatError(std::string(key) + ": not a valid time");
    return *time;
}

std::vector<TimeEntry> timeEntriesFromJson(const Json& json, std::string_view key)
{
    std::vector<TimeEntry> entries;
    forEachEntryObject(json, key, [&entries](const Json& item) { entries.push_back(TimeEntry::fromJson(item)); });
    return entries;
}

Json timeEntriesToJson(const std::vector<TimeEntry>& entries)
{
    Json list = Json::array();
    for (const TimeEntry& entry : entries)
        list.push_back(entry.toJson());
    return list;
}

QString entryDayText(Instant time)
{
    return toDateTime(time, localTimeZone()).date().toString(QStringLiteral("yyyy-MM-dd"));
}

TimeAllocation TimeAllocation::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TimeAllocation allocation;
    allocation.taskId = record_json::requiredText(json, "task_id");
    allocation.minutes = record_json::wholeNumber(json, "minutes");
    allocation.note = record_json::optionalText(json, "note");
    allocation.title = record_json::optionalText(json, "title");
    return allocation;
}

Json TimeAllocation::toJson() const
{
    Json json = Json::object();
    json["task_id"] = taskId;
    json["minutes"] = minutes;
    json["note"] = record_json::textOrNull(note);
    if (title)
        json["title"] = *title;
    return json;
}

TimeSharer TimeSharer::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TimeSharer sharer;
    sharer.source = record_json::textOr(json, "source", QStringLiteral("timer"));
    sharer.name = record_json::optionalText(json, "name");
    return sharer;
}

Json TimeSharer::toJson() const
{
    Json json = Json::object();
    json["source"] = source;
    json["name"] = record_json::textOrNull(name);
    return json;
}

TrackerApp TrackerApp::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerApp app;
    app.appId = record_json::optionalText(json, "app_id");
    app.name = record_json::textOr(json, "name", app.appId.value_or(QStringLiteral("An app")));
    app.minutes = record_json::wholeNumber(json, "minutes");
    if (const Json* spans = record_json::optionalList(json, "spans")) {
        for (const Json& item : *spans) {
            if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string())
                continue;
            app.spans.push_back({readEntryTime(item[0].get<QString>(), "spans"),
                                 readEntryTime(item[1].get<QString>(), "spans")});
        }
    }
    if (const Json* others = record_json::optionalList(json, "other_app_ids"))
        app.otherAppIds = JsonRead::stringList(*others);
    return app;
}

Json TrackerApp::toJson() const
{
    Json json = Json::object();
    json["app_id"] = record_json::textOrNull(appId);
    json["name"] = name;
    json["minutes"] = minutes;
    Json spanList = Json::array();
    for (const TimeSpan& span : spans)
        spanList.push_back(Json::array({formatWireTime(span.start), formatWireTime(span.end)}));
    json["spans"] = std::move(spanList);
    if (!otherAppIds.isEmpty())
        json["other_app_ids"] = record_json::textList(otherAppIds);
    return json;
}

QStringList TrackerApp::appIds() const
{
    QStringList ids;
    if (appId)
        ids.append(*appId);
    for (const QString& other : otherAppIds)
        if (!appId || other != *appId)
            ids.append(other);
    return ids;
}

TrackerApp TrackerApp::mergedWith(const TrackerApp& other) const
{
    TrackerApp merged;
    merged.appId = appId ? appId : other.appId;
    merged.name = name;
    merged.minutes = minutes + other.minutes;
    merged.spans = spans;
    merged.spans.insert(merged.spans.end(), other.spans.begin(), other.spans.end());
    for (const QString& id : appIds() + other.appIds())
        if ((!merged.appId || id != *merged.appId) && !merged.otherAppIds.contains(id))
            merged.otherAppIds.append(id);
    return merged;
}

Json TrackerSuggestion::toJson() const
{
    Json json = Json::object();
    json["task_id"] = taskId;
    json["reason"] = record_json::textOrNull(reason);
    return json;
}

TrackerMatch TrackerMatch::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TrackerMatch match;
    match.reason = record_json::textOr(json, "reason", QStringLiteral("none"));
    forEachEntryObject(json, "suggestions", [&match](const Json& item) {
        const Json* taskId = JsonRead::field(item, "task_id");
        if (!taskId || !taskId->is_string())
            return;
        match.suggestions.push_back({taskId->get<QString>(), record_json::optionalText(item, "reason")});
    });
    match.appKind = record_json::optionalText(json, "app_kind");
    match.activity = record_json::optionalText(json, "activity");
    match.agent = record_json::optionalText(json, "agent");
    return match;
}

Json TrackerMatch::toJson() const
{
    Json json = Json::object();
    json["reason"] = reason;
    Json list = Json::array();
    for (const TrackerSuggestion& suggestion : suggestions)
        list.push_back(suggestion.toJson());
    json["suggestions"] = std::move(list);
    if (appKind)
        json["app_kind"] = *appKind;
    if (activity)
        json["activity"] = *activity;
    if (agent)
        json["agent"] = *agent;
    return json;
}

void TimeEntry::clampToSpan(TimeEntry& entry)
{
    // An end before the start is a block of no time, not a negative one.
    if (entry.endedAt && *entry.endedAt < entry.startedAt)
        entry.endedAt = entry.startedAt;
    // Counted time fits in its span (a running one in kMaxRunningMinutes), so no total turns
    // negative and no sum of entries overflows.
    const qint64 most = entry.endedAt ? entry.spanMinutes(*entry.endedAt) : kMaxRunningMinutes;
    entry.minutes = std::clamp<qint64>(entry.minutes, 0, most);
    for (TimeAllocation& allocation : entry.allocations)
        allocation.minutes = std::clamp<qint64>(allocation.minutes, 0, most);
    if (entry.runWorkedSeconds)
        entry.runWorkedSeconds = std::clamp<qint64>(*entry.runWorkedSeconds, 0, most * 60 + 59);
}

TimeEntry TimeEntry::fromJson(const Json& json)
{
    record_json::requireObject(json);
    TimeEntry entry;
    entry.id = record_json::requiredText(json, "id");
    entry.userId = record_json::textOr(json, "user_id", QString());
    entry.teamId = record_json::optionalText(json, "team_id");
    const std::optional<QString> started = record_json::optionalText(json, "started_at");
    if (!started)
        throw RecordFormatError("started_at: required time is missing");
    entry.startedAt = readEntryTime(*started, "started_at");
    entry.endedAt = optionalEntryTime(json, "ended_at");
    entry.minutes = record_json::wholeNumber(json, "minutes");
    entry.running = record_json::flagOr(json, "running", !entry.endedAt.has_value());
    entry.note = record_json::optionalText(json, "note");
    entry.source = record_json::textOr(json, "source", QStringLiteral("timer"));
    forEachEntryObject(json, "allocations", [&entry](const Json& item) { entry.allocations.push_back(TimeAllocation::fromJson(item)); });
    forEachEntryObject(json, "shared_with", [&entry](const Json& item) { entry.sharedWith.push_back(TimeSharer::fromJson(item)); });
    entry.mode = record_json::optionalText(json, "mode");
    entry.deviceId = record_json::optionalText(json, "device_id");
    entry.deviceName = record_json::optionalText(json, "device_name");
    entry.platform = record_json::optionalText(json, "platform");
    entry.lastActiveAt = optionalEntryTime(json, "last_active_at");
    forEachEntryObject(json, "apps", [&entry](const Json& item) { entry.apps.push_back(TrackerApp::fromJson(item)); });
    if (const Json* match = JsonRead::object(json, "match"))
        entry.match = TrackerMatch::fromJson(*match);
    entry.notWork = record_json::flagOr(json, "not_work", false);
    entry.clientId = record_json::optionalText(json, "client_id");
    if (const Json* project = JsonRead::object(json, "project")) {
        if (const std::optional<QString> projectId = JsonRead::text(*project, "id")) {
            const QString title = JsonRead::text(*project, "title").value_or(QString());
            entry.project = TimeEntryProject{*projectId, title.isEmpty() ? QStringLiteral("Untitled project") : title};
        }
    }
    entry.resumedFromId = record_json::optionalText(json, "resumed_from_id");
    entry.endReason = record_json::optionalText(json, "end_reason");
    entry.paused = record_json::trueOnly(json, "paused");
    entry.runWorkedSeconds = record_json::optionalWholeNumber(json, "run_worked_seconds");
    clampToSpan(entry);
    return entry;
}

Json TimeEntry::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["user_id"] = userId;
    json["team_id"] = record_json::textOrNull(teamId);
    json["started_at"] = formatWireTime(startedAt);
    json["ended_at"] = entryTimeOrNull(endedAt);
    json["minutes"] = minutes;
    json["running"] = running;
    json["note"] = record_json::textOrNull(note);
    json["source"] = source;
    Json allocationList = Json::array();
    for (const TimeAllocation& allocation : allocations)
        allocationList.push_back(allocation.toJson());
    json["allocations"] = std::move(allocationList);
    Json sharerList = Json::array();
    for (const TimeSharer& sharer : sharedWith)
        sharerList.push_back(sharer.toJson());
    json["shared_with"] = std::move(sharerList);
    json["mode"] = record_json::textOrNull(mode);
    json["device_id"] = record_json::textOrNull(deviceId);
    json["device_name"] = record_json::textOrNull(deviceName);
    json["platform"] = record_json::textOrNull(platform);
    json["last_active_at"] = entryTimeOrNull(lastActiveAt);
    Json appList = Json::array();
    for (const TrackerApp& app : apps)
        appList.push_back(app.toJson());
    json["apps"] = std::move(appList);
    json["match"] = match ? match->toJson() : Json(nullptr);
    json["not_work"] = notWork;
    json["client_id"] = record_json::textOrNull(clientId);
    json["project"] = project ? Json{{"id", project->id}, {"title", project->title}} : Json(nullptr);
    json["resumed_from_id"] = record_json::textOrNull(resumedFromId);
    json["end_reason"] = record_json::textOrNull(endReason);
    json["paused"] = paused;
    json["run_worked_seconds"] = runWorkedSeconds ? Json(*runWorkedSeconds) : Json(nullptr);
    return json;
}

void TimeEntry::writeJson(JsonWriter& out) const
{
    // Member for member as toJson.
    const auto time = [&out](const std::optional<Instant>& value) {
        if (value)
            out.wireTime(*value);
        else
            out.null();
    };
    out.beginObject();
    out.key("id");
    out.string(id);
    out.key("user_id");
    out.string(userId);
    out.key("team_id");
    out.textOrNull(teamId);
    out.key("started_at");
    out.wireTime(startedAt);
    out.key("ended_at");
    time(endedAt);
    out.key("minutes");
    out.integer(minutes);
    out.key("running");
    out.boolean(running);
    out.key("note");
    out.textOrNull(note);
    out.key("source");
    out.string(source);
    out.key("allocations");
    out.beginArray();
    for (const TimeAllocation& allocation : allocations) {
        out.beginObject();
        out.key("task_id");
        out.string(allocation.taskId);
        out.key("minutes");
        out.integer(allocation.minutes);
        out.key("note");
        out.textOrNull(allocation.note);
        if (allocation.title) {
            out.key("title");
            out.string(*allocation.title);
        }
        out.endObject();
    }
    out.endArray();
    out.key("shared_with");
    out.beginArray();
    for (const TimeSharer& sharer : sharedWith)
        out.value(sharer.toJson());
    out.endArray();
    out.key("mode");
    out.textOrNull(mode);
    out.key("device_id");
    out.textOrNull(deviceId);
    out.key("device_name");
    out.textOrNull(deviceName);
    out.key("platform");
    out.textOrNull(platform);
    out.key("last_active_at");
    time(lastActiveAt);
    out.key("apps");
    out.beginArray();
    for (const TrackerApp& app : apps)
        out.value(app.toJson());
    out.endArray();
    out.key("match");
    if (match)
        out.value(match->toJson());
    else
        out.null();
    out.key("not_work");
    out.boolean(notWork);
    out.key("client_id");
    out.textOrNull(clientId);
    out.key("project");
    if (project)
        out.value(Json{{"id", project->id}, {"title", project->title}});
    else
        out.null();
    out.key("resumed_from_id");
    out.textOrNull(resumedFromId);
    out.key("end_reason");
    out.textOrNull(endReason);
    out.key("paused");
    out.boolean(paused);
    out.key("run_worked_seconds");
    if (runWorkedSeconds)
        out.integer(*runWorkedSeconds);
    else
        out.null();
    out.endObject();
}

TimeEntry TimeEntry::copyWith(const Changes& changes) const
{
    TimeEntry next = *this;
    next.startedAt = changes.startedAt.value_or(startedAt);
    if (changes.endedAt)
        next.endedAt = changes.endedAt;
    next.minutes = changes.minutes.value_or(minutes);
    next.running = changes.running.value_or(running);
    if (changes.clearNote)
        next.note.reset();
    else if (changes.note)
        next.note = changes.note;
    next.source = changes.source.value_or(source);
    if (changes.allocations)
        next.allocations = *changes.allocations;
    if (changes.mode)
        next.mode = changes.mode;
    if (changes.match)
        next.match = changes.match;
    next.notWork = changes.notWork.value_or(notWork);
    if (changes.endReason)
        next.endReason = changes.endReason;
    next.paused = changes.paused.value_or(paused);
    if (changes.runWorkedSeconds)
        next.runWorkedSeconds = changes.runWorkedSeconds;
    return next;
}

qint64 TimeEntry::spanSeconds(Instant now) const
{
    const Instant end = endedAt ? *endedAt : now;
    return std::max<qint64>(0, end.microsSince(startedAt) / 1000000);
}

qint64 TimeEntry::clockSeconds(Instant now) const
{
    return runWorkedSeconds.value_or(0) + spanSeconds(now);
}

qint64 TimeEntry::clockMinutes(Instant now) const
{
    return clockSeconds(now) / 60;
}

qint64 TimeEntry::spanMinutes(Instant now) const
{
    const Instant end = endedAt ? *endedAt : now;
    const qint64 seconds = end.microsSince(startedAt) / 1000000;
    return qint64(std::llround(double(seconds) / 60.0));
}

bool TimeEntry::isLivePause(Instant now) const
{
    return paused && endedAt && *endedAt > now.plusMicros(-86400LL * 1000000);
}

std::optional<QString> TimeEntry::trackerTag() const
{
    if (source == QLatin1String("agent"))
        return QStringLiteral("Agent");
    const QString reason = match ? match->reason : QStringLiteral("none");
    if (reason == QLatin1String("timer"))
        return QStringLiteral("Timer");
    if (reason == QLatin1String("link"))
        return QStringLiteral("Link");
    return std::nullopt;
}

QStringList TimeEntry::taskIds() const
{
    QStringList ids;
    for (const TimeAllocation& allocation : allocations)
        ids.append(allocation.taskId);
    return ids;
}

bool TimeEntry::covers(const QString& taskId) const
{
    return std::any_of(allocations.begin(), allocations.end(),
                       [&taskId](const TimeAllocation& allocation) { return allocation.taskId == taskId; });
}

qint64 TimeEntry::minutesFor(const QString& taskId) const
{
    for (const TimeAllocation& allocation : allocations)
        if (allocation.taskId == taskId)
            return allocation.minutes;
    return 0;
}

std::optional<QString> TimeEntry::noteFor(const QString& taskId) const
{
    for (const TimeAllocation& allocation : allocations)
        if (allocation.taskId == taskId && allocation.note && !allocation.note->isEmpty())
            return allocation.note;
    return note;
}

qint64 runPaidSeconds(const TimeEntry& entry, const std::vector<TimeEntry>& entries)
{
    std::unordered_map<QString, const TimeEntry*> byId;
    for (const TimeEntry& candidate : entries)
        byId[candidate.id] = &candidate;
    // Each visited piece leaves the index, so a cycle of ids ends the walk.
    const auto takeOut = [&byId](const std::optional<QString>& id) -> const TimeEntry* {
        if (!id)
            return nullptr;
        const auto found = byId.find(*id);
        if (found == byId.end())
            return nullptr;
        const TimeEntry* piece = found->second;
        byId.erase(found);
        return piece;
    };
    qint64 paid = 0;
    for (const TimeEntry* piece = takeOut(entry.resumedFromId); piece && piece->endedAt; piece = takeOut(piece->resumedFromId))
        if (!piece->isCandidate())
            paid += std::max<qint64>(0, piece->endedAt->microsSince(piece->startedAt) / 1000000);
    return paid;
}

} // namespace tolvik
