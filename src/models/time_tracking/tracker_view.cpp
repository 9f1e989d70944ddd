#include "models/time_tracking/tracker_view.h"

#include "models/common/record_json.h"
#include "models/time_tracking/tracker_view_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/json/json_writer.h"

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



Instant trackerViewMillis(Instant at)
{
    return Instant::fromMillis(at.millis());
}

void trackerViewWriteText(JsonWriter& out, const std::optional<QString>& text)
{
    if (text)
        out.string(*text);
    else
        out.null();
}

void trackerViewWriteTime(JsonWriter& out, const std::optional<Instant>& at)
{
    if (at)
        out.wireTime(trackerViewMillis(*at));
    else
        out.null();
}

void trackerViewWriteTexts(JsonWriter& out, const QStringList& texts)
{
    out.beginArray();
    for (const QString& text : texts)
        out.string(text);
    out.endArray();
}

void trackerViewWriteTextMap(JsonWriter& out, const std::vector<std::pair<QString, QString>>& map)
{
    out.beginObject();
    for (const auto& [key, value] : map) {
        out.textKey(key);
        out.string(value);
    }
    out.endObject();
}

void trackerViewWriteEntries(JsonWriter& out, const std::vector<TimeEntry>& entries)
{
    out.beginArray();
    for (const TimeEntry& entry : entries)
        entry.writeJson(out);
    out.endArray();
}

// What a writer wrote, as a tree; the writer never writes anything else but JSON.
Json trackerViewParsed(const QByteArray& text)
{
    std::optional<Json> json = parseJson(QByteArrayView(text));
    return json ? std::move(*json) : Json::object();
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
    return Json{{"focus_mode", focusMode},
                {"brightness", textOrNull(brightness)},
                {"pack_id", textOrNull(packId)},
                {"text_scale", textScale}};
}

TrackerTheme TrackerTheme::fromJson(const Json& json)
{
    TrackerTheme theme;
    theme.focusMode = textOr(json, "focus_mode", QStringLiteral("work"));
    theme.brightness = optionalText(json, "brightness");
    theme.packId = optionalText(json, "pack_id");
    // Another number, or one outside the setting's steps, keeps the default size.
    if (const auto scale = json.find("text_scale"); scale != json.end() && scale->is_number()) {
        const double value = scale->get<double>();
        if (value >= 0.5 && value <= 2.0)
            theme.textScale = value;
    }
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

void trackerWindowWriteJson(JsonWriter& out, const TrackerWindow& window)
{
    out.beginObject();
    out.key("key");
    out.string(window.key);
    out.key("app_id");
    out.string(window.appId);
    out.key("app_name");
    out.string(window.appName);
    out.key("label");
    trackerViewWriteText(out, window.label);
    out.key("states");
    out.beginObject();
    for (const TrackerWindowState& state : window.states) {
        out.textKey(state.state);
        out.beginArray();
        for (const TrackerSpan& span : state.spans)
            out.wireTimePair(trackerViewMillis(span.first), trackerViewMillis(span.second));
        out.endArray();
    }
    out.endObject();
    out.endObject();
}

Json trackerWindowToJson(const TrackerWindow& window)
{
    JsonWriter out;
    trackerWindowWriteJson(out, window);
    return trackerViewParsed(out.take());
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

void TrackerDayBlock::writeJson(JsonWriter& out) const
{
    out.beginObject();
    out.key("entry");
    entry.writeJson(out);
    out.key("title");
    out.string(title);
    out.key("tag");
    trackerViewWriteText(out, tag);
    out.key("draft_task_id");
    trackerViewWriteText(out, draftTaskId);
    out.key("local_titles");
    trackerViewWriteTexts(out, localTitles);
    out.key("local_domains");
    trackerViewWriteTexts(out, localDomains);
    if (!localApps.empty()) {
        out.key("local_apps");
        trackerViewWriteTextMap(out, localApps);
    }
    if (!run.empty()) {
        out.key("run");
        trackerViewWriteEntries(out, run);
    }
    if (!windows.empty()) {
        out.key("windows");
        out.beginArray();
        for (const TrackerWindow& window : windows)
            trackerWindowWriteJson(out, window);
        out.endArray();
    }
    if (!roles.empty()) {
        out.key("roles");
        out.beginObject();
        for (const auto& [key, role] : roles) {
            out.textKey(key);
            out.string(trackerRoleName(role));
        }
        out.endObject();
    }
    if (!agents.empty()) {
        out.key("agents");
        trackerViewWriteEntries(out, agents);
    }
    if (asksStillRunning) {
        out.key("asks_still_running");
        out.boolean(true);
    }
    if (!agentTitles.empty()) {
        out.key("agent_titles");
        trackerViewWriteTextMap(out, agentTitles);
    }
    out.endObject();
}

Json TrackerDayBlock::toJson() const
{
    JsonWriter out;
    writeJson(out);
    return trackerViewParsed(out.take());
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

QByteArray TrackerView::toJsonText() const
{
    JsonWriter out(qsizetype(4096 + today.size() * 2048));
    out.beginObject();
    out.key("supported");
    out.boolean(supported);
    out.key("running");
    out.boolean(running);
    out.key("paused");
    out.boolean(paused);
    out.key("offline");
    out.boolean(offline);
    out.key("matching_limited");
    out.boolean(matchingLimited);
    out.key("accessibility_missing");
    out.boolean(accessibilityMissing);
    out.key("now");
    out.value(now.toJson());
    out.key("timers");
    out.beginArray();
    for (const TrackerTimerView& timer : timers)
        out.value(timer.toJson());
    out.endArray();
    out.key("drafts");
    out.beginArray();
    for (const TrackerDraft& draft : drafts)
        out.value(draft.toJson());
    out.endArray();
    if (away) {
        out.key("away");
        out.beginObject();
        out.key("minutes");
        out.integer(away->minutes);
        out.key("title");
        out.string(away->title);
        out.endObject();
    }
    out.key("offer_title");
    trackerViewWriteText(out, offerTitle);
    out.key("never_offer_name");
    trackerViewWriteText(out, neverOfferName);
    out.key("unsorted_days");
    out.integer(unsortedDays);
    out.key("today_minutes");
    out.integer(todayMinutes);
    out.key("today");
    out.beginArray();
    for (const TrackerDayBlock& block : today)
        block.writeJson(out);
    out.endArray();
    out.key("watching");
    out.beginArray();
    for (const TrackerWatch& watch : watching)
        out.value(watch.toJson());
    out.endArray();
    if (agentAsk) {
        out.key("agent_ask");
        out.beginObject();
        out.key("client_id");
        out.string(agentAsk->clientId);
        out.key("since");
        out.wireTime(trackerViewMillis(agentAsk->since));
        out.endObject();
    }
    out.key("not_tracked_since");
    trackerViewWriteTime(out, notTrackedSince);
    out.key("not_tracked_label");
    trackerViewWriteText(out, notTrackedLabel);
    out.key("not_tracked_judged");
    out.boolean(notTrackedJudged);
    out.key("sync_problem");
    trackerViewWriteText(out, syncProblem);
    out.key("clock_held_at");
    trackerViewWriteTime(out, clockHeldAt);
    out.key("theme");
    out.value(theme.toJson());
    out.key("wendo");
    out.beginArray();
    for (const TrackerWendoLine& line : wendo)
        out.value(line.toJson());
    out.endArray();
    out.key("wendo_working");
    out.boolean(wendoWorking);
    out.key("wendo_thread_id");
    trackerViewWriteText(out, wendoThreadId);
    out.key("wendo_read_at");
    trackerViewWriteTime(out, wendoReadAt);
    out.endObject();
    return out.take();
}

Json TrackerView::toJson() const
{
    return trackerViewParsed(toJsonText());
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
