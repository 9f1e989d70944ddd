#include "models/time_tracking/tracker_view.h"

#include "models/common/record_json.h"
#include "models/time_tracking/tracker_view_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

namespace tvj = tracker_view_json;
using record_json::optionalText;
using record_json::textOr;
using record_json::textOrNull;
using record_json::trueOnly;
using record_json::wholeNumber;

namespace {

// Each element of a list, a non-object read as an empty object; not a list: nothing.
template<typename Read>
void eachTrackerViewRecord(const Json& object, std::string_view key, Read read)
{
    const Json* list = JsonRead::field(object, key);
    if (!list || !list->is_array())
        return;
    static const Json empty = Json::object();
    for (const Json& item : *list)
        read(item.is_object() ? item : empty);
}

// Only the object elements of a list.
template<typename Read>
void eachTrackerViewObject(const Json& object, std::string_view key, Read read)
{
    const Json* list = JsonRead::field(object, key);
    if (!list || !list->is_array())
        return;
    for (const Json& item : *list)
        if (item.is_object())
            read(item);
}

// A list of time entries that each need a text id and a readable start.
std::vector<TimeEntry> trackerViewEntries(const Json& object, std::string_view key)
{
    std::vector<TimeEntry> entries;
    const Json* list = JsonRead::field(object, key);
    if (!list || !list->is_array())
        return entries;
    for (const Json& item : *list)
        entries.push_back(TimeEntry::fromJson(item));
    return entries;
}

// An object of text to text; entries whose value is not a text are dropped.
std::vector<std::pair<QString, QString>> trackerViewTextMap(const Json& object, std::string_view key)
{
    std::vector<std::pair<QString, QString>> out;
    const Json* map = JsonRead::field(object, key);
    if (!map || !map->is_object())
        return out;
    for (auto it = map->begin(); it != map->end(); ++it)
        if (it.value().is_string())
            out.emplace_back(QString::fromStdString(it.key()), it.value().get<QString>());
    return out;
}

Json trackerViewTextMapJson(const std::vector<std::pair<QString, QString>>& map)
{
    Json out = Json::object();
    for (const auto& [key, value] : map)
        out[key.toStdString()] = value;
    return out;
}

Json trackerViewEntriesJson(const std::vector<TimeEntry>& entries)
{
    Json list = Json::array();
    for (const TimeEntry& entry : entries)
        list.push_back(entry.toJson());
    return list;
}

TrackerSuggestion trackerViewSuggestion(const Json& item)
{
    const std::optional<QString> taskId = optionalText(item, "task_id");
    if (!taskId)
        throw RecordFormatError("suggestion: task_id must be a text");
    return TrackerSuggestion{*taskId, optionalText(item, "reason")};
}

} // namespace

std::optional<Instant> trackerViewDate(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return parseIsoLenientUtf8(value.get_ref<const std::string&>());
}

Json trackerViewMap(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

// ---- theme

Json TrackerTheme::toJson() const
{
    return Json{{"focus_mode", focusMode}, {"brightness", textOrNull(brightness)}, {"pack_id", textOrNull(packId)}};
}

TrackerTheme TrackerTheme::fromJson(const Json& json)
{
    TrackerTheme theme;
    theme.focusMode = textOr(json, "focus_mode", QStringLiteral("work"));
    theme.brightness = optionalText(json, "brightness");
    theme.packId = optionalText(json, "pack_id");
    return theme;
}

// ---- now card

Json TrackerNowView::toJson() const
{
    Json appList = Json::array();
    for (const TrackerNowApp& app : apps)
        appList.push_back(Json{{"app_id", textOrNull(app.appId)}, {"name", app.name}, {"minutes", app.minutes}});
    Json suggestionList = Json::array();
    for (const TrackerSuggestion& suggestion : suggestions)
        suggestionList.push_back(suggestion.toJson());
    return Json{{"phase", trackerPhaseName(phase)},
                {"title", textOrNull(title)},
                {"meta", textOrNull(meta)},
                {"since", tvj::time(since)},
                {"apps", std::move(appList)},
                {"reason", textOrNull(reason)},
                {"front", textOrNull(front)},
                {"task_id", textOrNull(taskId)},
                {"not_work", notWork},
                {"suggestions", std::move(suggestionList)},
                {"client_id", textOrNull(clientId)},
                {"domains", tvj::texts(domains)},
                {"manual", manual}};
}

TrackerNowView TrackerNowView::fromJson(const Json& json)
{
    TrackerNowView now;
    now.phase = trackerPhaseOf(textOr(json, "phase", QString())).value_or(TrackerPhase::idle);
    now.title = optionalText(json, "title");
    now.meta = optionalText(json, "meta");
    now.since = tvj::timeAt(json, "since");
    eachTrackerViewObject(json, "apps", [&now](const Json& item) {
        now.apps.push_back(TrackerNowApp{optionalText(item, "app_id"), wholeNumber(item, "minutes"), textOr(item, "name", QString())});
    });
    now.reason = optionalText(json, "reason");
    now.front = optionalText(json, "front");
    now.taskId = optionalText(json, "task_id");
    now.notWork = trueOnly(json, "not_work");
    eachTrackerViewObject(json, "suggestions", [&now](const Json& item) { now.suggestions.push_back(trackerViewSuggestion(item)); });
    now.clientId = optionalText(json, "client_id");
    now.domains = tvj::texts(json, "domains");
    now.manual = trueOnly(json, "manual");
    return now;
}

// ---- timers

Json TrackerTimerView::toJson() const
{
    return Json{{"task_id", taskId}, {"title", title}, {"since", tvj::time(since)}};
}

TrackerTimerView TrackerTimerView::fromJson(const Json& json, Instant readAt)
{
    TrackerTimerView timer;
    timer.taskId = textOr(json, "task_id", QString());
    timer.title = textOr(json, "title", QStringLiteral("A task"));
    timer.since = tvj::timeAt(json, "since").value_or(readAt);
    return timer;
}

// ---- windows

Json trackerWindowToJson(const TrackerWindow& window)
{
    Json states = Json::object();
    for (const TrackerWindowState& state : window.states) {
        Json spans = Json::array();
        for (const TrackerSpan& span : state.spans)
            spans.push_back(Json::array({tvj::time(span.first), tvj::time(span.second)}));
        states[state.state.toStdString()] = std::move(spans);
    }
    return Json{{"key", window.key},
                {"app_id", window.appId},
                {"app_name", window.appName},
                {"label", textOrNull(window.label)},
                {"states", std::move(states)}};
}

std::optional<TrackerWindow> trackerWindowFromJson(const Json& json)
{
    const Json* key = JsonRead::field(json, "key");
    if (!key || !key->is_string() || key->get_ref<const std::string&>().empty())
        return std::nullopt;
    TrackerWindow window;
    window.key = key->get<QString>();
    window.appId = textOr(json, "app_id", QString());
    window.appName = textOr(json, "app_name", QString());
    window.label = optionalText(json, "label");
    const Json* states = JsonRead::field(json, "states");
    if (!states || !states->is_object())
        return window;
    // Keys of a JSON object are texts already, so no name needs turning into text here.
    for (auto it = states->begin(); it != states->end(); ++it) {
        TrackerWindowState state{QString::fromStdString(it.key()), {}};
        if (it.value().is_array()) {
            for (const Json& span : it.value()) {
                if (!span.is_array() || span.size() != 2)
                    continue;
                const std::optional<Instant> start = trackerViewDate(span[0]);
                const std::optional<Instant> end = trackerViewDate(span[1]);
                if (start && end)
                    state.spans.emplace_back(*start, *end);
            }
        }
        window.states.push_back(std::move(state));
    }
    return window;
}

// ---- day blocks

Json TrackerDayBlock::toJson() const
{
    Json json{{"entry", entry.toJson()},
              {"title", title},
              {"tag", textOrNull(tag)},
              {"draft_task_id", textOrNull(draftTaskId)},
              {"local_titles", tvj::texts(localTitles)},
              {"local_domains", tvj::texts(localDomains)}};
    if (!localApps.empty())
        json["local_apps"] = trackerViewTextMapJson(localApps);
    if (!run.empty())
        json["run"] = trackerViewEntriesJson(run);
    if (!windows.empty()) {
        Json list = Json::array();
        for (const TrackerWindow& window : windows)
            list.push_back(trackerWindowToJson(window));
        json["windows"] = std::move(list);
    }
    if (!roles.empty()) {
        Json map = Json::object();
        for (const auto& [key, role] : roles)
            map[key.toStdString()] = trackerRoleName(role);
        json["roles"] = std::move(map);
    }
    if (!agents.empty())
        json["agents"] = trackerViewEntriesJson(agents);
    if (asksStillRunning)
        json["asks_still_running"] = true;
    if (!agentTitles.empty())
        json["agent_titles"] = trackerViewTextMapJson(agentTitles);
    return json;
}

TrackerDayBlock TrackerDayBlock::fromJson(const Json& json)
{
    record_json::requireObject(json);
    const Json* entry = JsonRead::field(json, "entry");
    if (!entry)
        throw RecordFormatError("day block: entry is missing");
    TrackerDayBlock block;
    block.entry = TimeEntry::fromJson(*entry);
    block.title = textOr(json, "title", QString());
    block.tag = optionalText(json, "tag");
    block.draftTaskId = optionalText(json, "draft_task_id");
    block.localTitles = tvj::texts(json, "local_titles");
    block.localDomains = tvj::texts(json, "local_domains");
    block.localApps = trackerViewTextMap(json, "local_apps");
    block.run = trackerViewEntries(json, "run");
    eachTrackerViewObject(json, "windows", [&block](const Json& item) {
        if (std::optional<TrackerWindow> window = trackerWindowFromJson(item))
            block.windows.push_back(std::move(*window));
    });
    for (const auto& [key, name] : trackerViewTextMap(json, "roles"))
        if (const std::optional<TrackerRole> role = trackerRoleOf(name))
            block.roles.emplace_back(key, *role);
    block.agents = trackerViewEntries(json, "agents");
    block.asksStillRunning = trueOnly(json, "asks_still_running");
    block.agentTitles = trackerViewTextMap(json, "agent_titles");
    return block;
}

TimeRun TrackerDayBlock::asRun() const
{
    return TimeRun(run.empty() ? std::vector<TimeEntry>{entry} : run);
}

// ---- watch lines

Json TrackerWatch::toJson() const
{
    return Json{{"kind", trackerWatchKindName(kind)},
                {"label", label},
                {"since", tvj::time(since)},
                {"client_ids", tvj::texts(clientIds)},
                {"window_key", textOrNull(windowKey)},
                {"state", textOrNull(state)},
                {"task_title", textOrNull(taskTitle)},
                {"agent", agent},
                {"change", change}};
}

TrackerWatch TrackerWatch::fromJson(const Json& json, Instant readAt)
{
    TrackerWatch watch;
    watch.kind = trackerWatchKindOf(textOr(json, "kind", QString())).value_or(TrackerWatchKind::observing);
    watch.label = textOr(json, "label", QStringLiteral("Something new"));
    watch.since = tvj::timeAt(json, "since").value_or(readAt);
    watch.clientIds = tvj::texts(json, "client_ids");
    watch.windowKey = optionalText(json, "window_key");
    watch.state = optionalText(json, "state");
    watch.taskTitle = optionalText(json, "task_title");
    watch.agent = trueOnly(json, "agent");
    watch.change = trueOnly(json, "change");
    return watch;
}

QString TrackerWatch::line() const
{
    switch (kind) {
    case TrackerWatchKind::returning:
        return QStringLiteral("Back to ") + taskTitle.value_or(QStringLiteral("its work")) + QStringLiteral(" if ") + label +
               QStringLiteral(" stays in front for a minute.");
    case TrackerWatchKind::observing:
        if (!windowKey)
            return QStringLiteral("Wendo couldn't place ") + label + QStringLiteral(" yet and looks again in about a minute.");
        if (change)
            return QStringLiteral("Wendo is watching this change in ") + label +
                   QStringLiteral(". If it stays for a minute, Wendo places it, with what you were just doing as a hint.");
        return QStringLiteral("Wendo is watching ") + label +
               QStringLiteral(". If it stays in front for a minute, it becomes its own Unsorted activity.");
    case TrackerWatchKind::judging:
        if (agent)
            return QStringLiteral("Wendo is placing your ") + label + QStringLiteral(" session.");
        if (!windowKey)
            return QStringLiteral("Wendo is placing ") + label + QStringLiteral(" on a task.");
        if (change)
            return QStringLiteral("Wendo is placing this change in ") + label + QStringLiteral(".");
        return QStringLiteral("Wendo is placing ") + label + QStringLiteral(".");
    }
    return label;
}

bool TrackerWatch::onActivity(const QStringList& activityClientIds) const
{
    if (windowKey)
        return false;
    return std::any_of(activityClientIds.begin(), activityClientIds.end(),
                       [this](const QString& id) { return clientIds.contains(id); });
}

// ---- the view

Json TrackerView::toJson() const
{
    Json json = Json::object();
    json["supported"] = supported;
    json["running"] = running;
    json["paused"] = paused;
    json["offline"] = offline;
    json["matching_limited"] = matchingLimited;
    json["accessibility_missing"] = accessibilityMissing;
    json["now"] = now.toJson();
    Json timerList = Json::array();
    for (const TrackerTimerView& timer : timers)
        timerList.push_back(timer.toJson());
    json["timers"] = std::move(timerList);
    Json draftList = Json::array();
    for (const TrackerDraft& draft : drafts)
        draftList.push_back(draft.toJson());
    json["drafts"] = std::move(draftList);
    if (away)
        json["away"] = Json{{"minutes", away->minutes}, {"title", away->title}};
    json["offer_title"] = textOrNull(offerTitle);
    json["never_offer_name"] = textOrNull(neverOfferName);
    json["unsorted_days"] = unsortedDays;
    json["today_minutes"] = todayMinutes;
    Json blockList = Json::array();
    for (const TrackerDayBlock& block : today)
        blockList.push_back(block.toJson());
    json["today"] = std::move(blockList);
    Json watchList = Json::array();
    for (const TrackerWatch& watch : watching)
        watchList.push_back(watch.toJson());
    json["watching"] = std::move(watchList);
    if (agentAsk)
        json["agent_ask"] = Json{{"client_id", agentAsk->clientId}, {"since", tvj::time(agentAsk->since)}};
    json["not_tracked_since"] = tvj::time(notTrackedSince);
    json["not_tracked_label"] = textOrNull(notTrackedLabel);
    json["not_tracked_judged"] = notTrackedJudged;
    json["sync_problem"] = textOrNull(syncProblem);
    json["clock_held_at"] = tvj::time(clockHeldAt);
    json["theme"] = theme.toJson();
    Json lines = Json::array();
    for (const TrackerWendoLine& line : wendo)
        lines.push_back(line.toJson());
    json["wendo"] = std::move(lines);
    json["wendo_working"] = wendoWorking;
    json["wendo_thread_id"] = textOrNull(wendoThreadId);
    json["wendo_read_at"] = tvj::time(wendoReadAt);
    return json;
}

TrackerView TrackerView::fromJson(const Json& json, Instant readAt)
{
    TrackerView view;
    view.supported = trueOnly(json, "supported");
    view.running = trueOnly(json, "running");
    view.paused = trueOnly(json, "paused");
    view.offline = trueOnly(json, "offline");
    view.matchingLimited = trueOnly(json, "matching_limited");
    view.accessibilityMissing = trueOnly(json, "accessibility_missing");
    if (const Json* now = JsonRead::object(json, "now"))
        view.now = TrackerNowView::fromJson(*now);
    eachTrackerViewRecord(json, "timers", [&view, readAt](const Json& item) { view.timers.push_back(TrackerTimerView::fromJson(item, readAt)); });
    if (const Json* drafts = JsonRead::field(json, "drafts"); drafts && drafts->is_array())
        for (const Json& item : *drafts)
            view.drafts.push_back(TrackerDraft::fromJson(item));
    if (const Json* away = JsonRead::object(json, "away"))
        view.away = TrackerAwayView{wholeNumber(*away, "minutes"), textOr(*away, "title", QStringLiteral("a task"))};
    view.offerTitle = optionalText(json, "offer_title");
    view.neverOfferName = optionalText(json, "never_offer_name");
    view.unsortedDays = wholeNumber(json, "unsorted_days");
    view.todayMinutes = wholeNumber(json, "today_minutes");
    if (const Json* today = JsonRead::field(json, "today"); today && today->is_array())
        for (const Json& item : *today)
            view.today.push_back(TrackerDayBlock::fromJson(item));
    eachTrackerViewRecord(json, "watching", [&view, readAt](const Json& item) { view.watching.push_back(TrackerWatch::fromJson(item, readAt)); });
    const Json* askValue = JsonRead::field(json, "agent_ask");
    const Json ask = askValue ? trackerViewMap(*askValue) : Json::object();
    const Json* askId = JsonRead::field(ask, "client_id");
    const std::optional<Instant> askSince = tvj::timeAt(ask, "since");
    if (askId && askId->is_string() && askSince)
        view.agentAsk = TrackerAgentAskView{askId->get<QString>(), *askSince};
    view.notTrackedSince = tvj::timeAt(json, "not_tracked_since");
    view.notTrackedLabel = optionalText(json, "not_tracked_label");
    view.notTrackedJudged = trueOnly(json, "not_tracked_judged");
    view.syncProblem = optionalText(json, "sync_problem");
    view.clockHeldAt = tvj::timeAt(json, "clock_held_at");
    if (const Json* theme = JsonRead::object(json, "theme"))
        view.theme = TrackerTheme::fromJson(*theme);
    eachTrackerViewRecord(json, "wendo", [&view](const Json& item) { view.wendo.push_back(TrackerWendoLine::fromJson(item)); });
    view.wendoWorking = trueOnly(json, "wendo_working");
    view.wendoThreadId = optionalText(json, "wendo_thread_id");
    view.wendoReadAt = tvj::timeAt(json, "wendo_read_at");
    return view;
}

} // namespace tolvik
