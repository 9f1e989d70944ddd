#include "models/time_tracking/tracker_actions.h"
#include "models/time_tracking/tracker_view.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_writer.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kViewReadAt = Instant::fromSeconds(1765800000);

Instant viewAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

TimeEntry viewEntry(const QString& id, const char* start, std::optional<const char*> end = std::nullopt)
{
    TimeEntry entry;
    entry.id = id;
    entry.userId = QStringLiteral("u1");
    entry.startedAt = viewAt(start);
    if (end) {
        entry.endedAt = viewAt(*end);
        entry.running = false;
    }
    entry.source = QStringLiteral("activity");
    entry.clientId = QStringLiteral("c-") + id;
    return entry;
}

TrackerView fullView()
{
    TrackerView view;
    view.supported = true;
    view.running = true;
    view.offline = true;
    view.now.phase = TrackerPhase::tracking;
    view.now.title = QStringLiteral("Write the report");
    view.now.meta = QStringLiteral("In progress \u00b7 Draft");
    view.now.since = viewAt("2025-12-15T09:00:00.250Z");
    view.now.apps = {{QStringLiteral("code"), 12, QStringLiteral("Code")}, {std::nullopt, 3, QStringLiteral("Files")}};
    view.now.taskId = QStringLiteral("t1");
    view.now.suggestions = {{QStringLiteral("t2"), QStringLiteral("similar")}, {QStringLiteral("t3"), std::nullopt}};
    view.now.clientId = QStringLiteral("c-open");
    view.now.domains = {QStringLiteral("docs.example")};
    view.timers = {{QStringLiteral("t1"), QStringLiteral("Write the report"), viewAt("2025-12-15T08:00:00Z")}};
    view.drafts = {TrackerDraft{QStringLiteral("d1"), QStringLiteral("Draft"), QStringLiteral("todo"), 25, std::nullopt, std::nullopt}};
    view.away = TrackerAwayView{14, QStringLiteral("Write the report")};
    view.offerTitle = QStringLiteral("Old task");
    view.unsortedDays = 2;
    view.todayMinutes = 95;
    TrackerDayBlock block;
    block.entry = viewEntry(QStringLiteral("e1"), "2025-12-15T08:00:00Z", "2025-12-15T09:00:00Z");
    block.title = QStringLiteral("Write the report");
    block.tag = QStringLiteral("Draft");
    block.draftTaskId = QStringLiteral("d1");
    block.localTitles = {QStringLiteral("report.md")};
    block.localApps = {{QStringLiteral("report.md"), QStringLiteral("Code")}};
    block.run = {viewEntry(QStringLiteral("e0"), "2025-12-15T07:00:00Z", "2025-12-15T07:30:00Z"), block.entry};
    block.windows = {TrackerWindow{QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("w|code|report"), QStringLiteral("report"),
                                   {{QStringLiteral("report.md\nmain"), {{viewAt("2025-12-15T08:00:00Z"), viewAt("2025-12-15T08:10:00Z")}}}}}};
    block.roles = {{QStringLiteral("w|code|report"), TrackerRole::primary}};
    block.asksStillRunning = true;
    block.agentTitles = {{QStringLiteral("c-e1"), QStringLiteral("claude")}};
    view.today = {block};
    TrackerWatch watch;
    watch.kind = TrackerWatchKind::judging;
    watch.label = QStringLiteral("Figma");
    watch.since = viewAt("2025-12-15T09:01:00Z");
    watch.clientIds = {QStringLiteral("c-open")};
    view.watching = {watch};
    view.agentAsk = TrackerAgentAskView{QStringLiteral("c-agent"), viewAt("2025-12-15T08:30:00Z")};
    view.notTrackedSince = viewAt("2025-12-15T09:02:00Z");
    view.notTrackedLabel = QStringLiteral("Private window");
    view.syncProblem = QStringLiteral("clockAhead");
    view.theme = TrackerTheme{QStringLiteral("me"), QStringLiteral("dark"), QStringLiteral("ocean")};
    view.wendo = {TrackerWendoLine{QStringLiteral("m1"), false, QStringLiteral("Done"), QStringLiteral("Wendo"),
                                   viewAt("2025-12-15T09:03:00.123Z"),
                                   {{QStringLiteral("ap1"), QStringLiteral("Approve"), true, true}}}};
    view.wendoWorking = true;
    view.wendoThreadId = QStringLiteral("room-1");
    view.wendoReadAt = viewAt("2025-12-15T09:03:00Z");
    return view;
}

TEST(TrackerViewJson, AnEmptyObjectReadsAsTheDefaultView)
{
    const TrackerView view = TrackerView::fromJson(Json::object(), kViewReadAt);
    EXPECT_EQ(view, TrackerView{});
    EXPECT_FALSE(view.supported || view.running || view.paused || view.offline || view.matchingLimited ||
                 view.accessibilityMissing || view.notTrackedJudged || view.wendoWorking);
    EXPECT_EQ(view.now, TrackerNowView{});
    EXPECT_EQ(view.now.phase, TrackerPhase::idle);
    EXPECT_FALSE(view.away);
    EXPECT_FALSE(view.agentAsk);
    EXPECT_EQ(view.theme.focusMode, QStringLiteral("work"));
    EXPECT_FALSE(view.theme.brightness);
    // Anything but an object reads the same way where an object is expected.
    const TrackerView odd = TrackerView::fromJson(
        Json{{"now", Json::array({1})}, {"theme", "dark"}, {"away", 3}, {"agent_ask", {{"client_id", "c"}, {"since", "soon"}}},
             {"supported", "true"}, {"running", 1}, {"timers", "x"}},
        kViewReadAt);
    EXPECT_EQ(odd, TrackerView{});
}

TEST(TrackerViewJson, AWrittenViewReadsBackEqualWithKeysInOrder)
{
    const TrackerView view = fullView();
    const Json json = view.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected{"supported", "running", "paused", "offline", "matching_limited",
                                            "accessibility_missing", "now", "timers", "drafts", "away", "offer_title",
                                            "never_offer_name", "unsorted_days", "today_minutes", "today", "watching",
                                            "agent_ask", "not_tracked_since", "not_tracked_label", "not_tracked_judged",
                                            "sync_problem", "clock_held_at", "theme", "wendo", "wendo_working",
                                            "wendo_thread_id", "wendo_read_at"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(json["now"]["since"], "2025-12-15T09:00:00.250Z");
    EXPECT_EQ(json["timers"][0]["since"], "2025-12-15T08:00:00.000Z");
    EXPECT_TRUE(json["never_offer_name"].is_null());
    // Over the text boundary, as the window gets it.
    const Json reread = *parseJson(QString::fromUtf8(toJsonBytes(json)));
    EXPECT_EQ(TrackerView::fromJson(reread, kViewReadAt), view);
}

TEST(TrackerViewJson, TheStreamedEntryTextIsTheTreesText)
{
    TimeEntry entry = viewEntry(QStringLiteral("e1"), "2025-12-15T08:00:00.123456Z", "2025-12-15T09:00:00Z");
    entry.teamId = QStringLiteral("team");
    entry.note = QStringLiteral("a \"quoted\"\nnote é");
    entry.allocations = {TimeAllocation{QStringLiteral("t1"), 30, QStringLiteral("n"), QStringLiteral("Roadmap")},
                         TimeAllocation{QStringLiteral("t2"), 30, std::nullopt, std::nullopt}};
    entry.sharedWith = {TimeSharer{QStringLiteral("session"), QStringLiteral("Ana")}};
    entry.mode = QStringLiteral("held");
    entry.lastActiveAt = viewAt("2025-12-15T08:59:00Z");
    TrackerApp app;
    app.appId = QStringLiteral("code");
    app.name = QStringLiteral("Code");
    app.minutes = 3;
    app.spans = {{viewAt("2025-12-15T08:00:00Z"), viewAt("2025-12-15T08:03:00Z")}};
    entry.apps = {app};
    entry.match = TrackerMatch{};
    entry.project = TimeEntryProject{QStringLiteral("p"), QStringLiteral("Project")};
    entry.runWorkedSeconds = 42;
    JsonWriter out;
    entry.writeJson(out);
    EXPECT_EQ(out.take(), toJsonBytes(entry.toJson()));
    TimeEntry bare = viewEntry(QStringLiteral("e2"), "2025-12-15T08:00:00Z");
    JsonWriter again;
    bare.writeJson(again);
    EXPECT_EQ(again.take(), toJsonBytes(bare.toJson()));
    // Keys that are any text (a window's state, a title) are escaped.
    TrackerDayBlock block;
    block.entry = bare;
    block.localApps = {{QStringLiteral("a \"b\"\n"), QStringLiteral("Code")}};
    EXPECT_EQ(TrackerDayBlock::fromJson(block.toJson()), block);
}

TEST(TrackerViewJson, WithoutQuestionsTheirKeysAreLeftOutAndOtherAbsentValuesAreNull)
{
    TrackerView view = fullView();
    view.away.reset();
    view.agentAsk.reset();
    view.offerTitle.reset();
    const Json json = view.toJson();
    EXPECT_FALSE(json.contains("away"));
    EXPECT_FALSE(json.contains("agent_ask"));
    ASSERT_TRUE(json.contains("offer_title"));
    EXPECT_TRUE(json["offer_title"].is_null());
}

TEST(TrackerViewJson, RequiredContentsOrWrongTypesMakeTheViewUnreadable)
{
    const Json entry = viewEntry(QStringLiteral("e1"), "2025-12-15T08:00:00Z").toJson();
    const std::vector<std::pair<const char*, Json>> unreadable{
        {"today element without entry", Json{{"today", Json::array({Json{{"title", "x"}}})}}},
        {"today element not an object", Json{{"today", Json::array({3})}}},
        {"entry without id", Json{{"today", Json::array({Json{{"entry", {{"started_at", "2025-12-15T08:00:00Z"}}}}})}}},
        {"run element not an entry", Json{{"today", Json::array({Json{{"entry", entry}, {"run", Json::array({"e2"})}}})}}},
        {"agents element unreadable start", Json{{"today", Json::array({Json{{"entry", entry}, {"agents", Json::array({{{"id", "a"}, {"started_at", "later"}}})}}})}}},
        {"draft without text task_id", Json{{"drafts", Json::array({Json{{"task_id", 4}}})}}},
        {"draft not an object", Json{{"drafts", Json::array({"d"})}}},
        {"suggestion without task_id", Json{{"now", {{"suggestions", Json::array({Json{{"reason", "r"}}})}}}}},
        {"number for a text", Json{{"offer_title", 5}}},
        {"text for a number", Json{{"today_minutes", "5"}}},
    };
    for (const auto& [what, json] : unreadable)
        EXPECT_THROW(TrackerView::fromJson(json, kViewReadAt), RecordFormatError) << what;
}

TEST(TrackerViewJson, ListElementsReadByTheirRules)
{
    const Json json{
        {"now", {{"phase", "dancing"}, {"apps", Json::array({1, Json{{"name", "Code"}, {"minutes", 2.9}}})},
                 {"suggestions", Json::array({7, Json{{"task_id", "t1"}, {"reason", nullptr}}})}, {"domains", Json::array({"a", 2})}}},
        {"timers", Json::array({5, Json{{"task_id", "t"}, {"since", "2025-12-15T08:00:00Z"}}})},
        {"away", Json::object()},
        {"watching", Json::array({Json{{"kind", "pondering"}}})},
        {"agent_ask", {{"client_id", "c1"}, {"since", "2025-12-15T08:00:00Z"}}},
    };
    const TrackerView view = TrackerView::fromJson(json, kViewReadAt);
    EXPECT_EQ(view.now.phase, TrackerPhase::idle);
    ASSERT_EQ(view.now.apps.size(), 1u);
    EXPECT_EQ(view.now.apps[0], (TrackerNowApp{std::nullopt, 2, QStringLiteral("Code")}));
    ASSERT_EQ(view.now.suggestions.size(), 1u);
    EXPECT_EQ(view.now.domains, (QStringList{QStringLiteral("a"), QStringLiteral("2")}));
    ASSERT_EQ(view.timers.size(), 2u);
    EXPECT_EQ(view.timers[0], (TrackerTimerView{QString(), QStringLiteral("A task"), kViewReadAt}));
    EXPECT_EQ(view.timers[1].title, QStringLiteral("A task"));
    ASSERT_TRUE(view.away);
    EXPECT_EQ(*view.away, (TrackerAwayView{0, QStringLiteral("a task")}));
    ASSERT_EQ(view.watching.size(), 1u);
    EXPECT_EQ(view.watching[0].kind, TrackerWatchKind::observing);
    EXPECT_EQ(view.watching[0].label, QStringLiteral("Something new"));
    EXPECT_EQ(view.watching[0].since, kViewReadAt);
    ASSERT_TRUE(view.agentAsk);
    EXPECT_EQ(view.agentAsk->clientId, QStringLiteral("c1"));
}

TEST(TrackerDayBlockJson, OptionalKeysOnlyWhenTheyCarrySomethingAndWindowsDropBadParts)
{
    TrackerDayBlock block;
    block.entry = viewEntry(QStringLiteral("e1"), "2025-12-15T08:00:00Z");
    const Json bare = block.toJson();
    for (const char* key : {"local_apps", "run", "windows", "roles", "agents", "asks_still_running", "agent_titles"})
        EXPECT_FALSE(bare.contains(key)) << key;
    EXPECT_EQ(bare.size(), 6u);
    const TimeRun run = TrackerDayBlock::fromJson(bare).asRun();
    ASSERT_EQ(run.entries().size(), 1u);
    EXPECT_EQ(run.entries()[0].id, QStringLiteral("e1"));

    Json json = bare;
    json["windows"] = Json::array({
        Json{{"key", ""}},
        Json{{"app_name", "Code"}},
        Json{{"key", "w1"}, {"states", {{"s", Json::array({Json::array({"2025-12-15T08:00:00Z"}),
                                                           Json::array({"2025-12-15T08:00:00Z", "2025-12-15T08:01:00Z", "x"}),
                                                           Json::array({"2025-12-15T08:00:00Z", "never"}),
                                                           Json::array({"2025-12-15T08:00:00Z", "2025-12-15T08:05:00Z"})})},
                                        {"t", "none"}}}},
    });
    json["roles"] = {{"w1", "primary"}, {"w2", "boss"}, {"w3", "shared"}};
    json["local_apps"] = {{"a", "Code"}, {"b", 3}};
    const TrackerDayBlock read = TrackerDayBlock::fromJson(json);
    ASSERT_EQ(read.windows.size(), 1u);
    const TrackerWindow& window = read.windows[0];
    EXPECT_EQ(window.key, QStringLiteral("w1"));
    ASSERT_EQ(window.states.size(), 2u);
    ASSERT_EQ(window.states[0].spans.size(), 1u);
    EXPECT_EQ(window.states[0].spans[0].second, viewAt("2025-12-15T08:05:00Z"));
    EXPECT_TRUE(window.states[1].spans.empty());
    EXPECT_EQ(read.roles, (std::vector<std::pair<QString, TrackerRole>>{{QStringLiteral("w1"), TrackerRole::primary},
                                                                         {QStringLiteral("w3"), TrackerRole::shared}}));
    EXPECT_EQ(read.localApps.size(), 1u);
}

TEST(TrackerChipJson, ReadsLenientlyAndIdentifiesByWindowOrApp)
{
    EXPECT_TRUE(TrackerChip::fromJson(Json::object()).timed);
    EXPECT_TRUE(TrackerChip::fromJson(Json{{"timed", nullptr}}).timed);
    EXPECT_TRUE(TrackerChip::fromJson(Json{{"timed", "no"}}).timed);
    EXPECT_FALSE(TrackerChip::fromJson(Json{{"timed", false}}).timed);
    EXPECT_EQ(TrackerChip::fromJson(Json{{"kind", "tab"}}).kind, TrackerChipKind::window);

    TrackerChip window;
    window.kind = TrackerChipKind::window;
    window.label = QStringLiteral("One");
    window.windowKey = QStringLiteral("w1");
    window.state = QStringLiteral("doc");
    TrackerChip other = window;
    other.label = QStringLiteral("Two");
    EXPECT_EQ(window.identity(), other.identity());
    EXPECT_EQ(window.identity(), QStringLiteral("window:w1|doc"));
    TrackerChip app;
    app.kind = TrackerChipKind::app;
    app.label = QStringLiteral("Code");
    EXPECT_EQ(app.identity(), QStringLiteral("app:null|Code"));
    app.appName = QStringLiteral("Code");
    TrackerChip app2 = app;
    app2.label = QStringLiteral("Editor");
    EXPECT_NE(app.identity(), app2.identity());
    EXPECT_EQ(trackerChipKindText(TrackerChipKind::detail), QStringLiteral("TrackerChipKind.detail"));

    const TrackerChip referenced = window.withRef(QStringLiteral("r1"));
    EXPECT_EQ(referenced.ref, QStringLiteral("r1"));
    EXPECT_EQ(referenced.withRef(QStringLiteral("r1")), referenced);
    const Json json = referenced.toJson();
    EXPECT_EQ(json.begin().key(), "label");
    EXPECT_EQ(TrackerChip::fromJson(json), referenced);
    EXPECT_THROW(TrackerChip::fromJson(Json{{"label", 3}}), RecordFormatError);
}

TEST(TrackerWatchLine, SentencesFollowKindThenFlags)
{
    TrackerWatch watch;
    watch.label = QStringLiteral("Figma");
    watch.change = true;
    struct Case
    {
        TrackerWatchKind kind;
        bool windowed;
        bool agent;
        bool change;
        QString line;
    };
    const std::vector<Case> cases{
        {TrackerWatchKind::observing, false, false, true, QStringLiteral("Wendo couldn't place Figma yet and looks again in about a minute.")},
        {TrackerWatchKind::observing, true, false, true,
         QStringLiteral("Wendo is watching this change in Figma. If it stays for a minute, Wendo places it, with what you were just doing as a hint.")},
        {TrackerWatchKind::observing, true, false, false,
         QStringLiteral("Wendo is watching Figma. If it stays in front for a minute, it becomes its own Unsorted activity.")},
        {TrackerWatchKind::judging, false, true, false, QStringLiteral("Wendo is placing your Figma session.")},
        {TrackerWatchKind::judging, false, false, false, QStringLiteral("Wendo is placing Figma on a task.")},
        {TrackerWatchKind::judging, true, false, true, QStringLiteral("Wendo is placing this change in Figma.")},
        {TrackerWatchKind::judging, true, false, false, QStringLiteral("Wendo is placing Figma.")},
        {TrackerWatchKind::returning, true, false, false, QStringLiteral("Back to its work if Figma stays in front for a minute.")},
    };
    for (const Case& c : cases) {
        watch.kind = c.kind;
        watch.windowKey = c.windowed ? std::optional<QString>(QStringLiteral("w1")) : std::nullopt;
        watch.agent = c.agent;
        watch.change = c.change;
        EXPECT_EQ(watch.line(), c.line);
    }
    watch.kind = TrackerWatchKind::returning;
    watch.taskTitle = QStringLiteral("Specs");
    EXPECT_EQ(watch.line(), QStringLiteral("Back to Specs if Figma stays in front for a minute."));

    watch.clientIds = {QStringLiteral("c1")};
    EXPECT_FALSE(watch.onActivity({QStringLiteral("c1")})) << "a window's line never matches an activity";
    watch.windowKey.reset();
    EXPECT_TRUE(watch.onActivity({QStringLiteral("c0"), QStringLiteral("c1")}));
    EXPECT_FALSE(watch.onActivity({QStringLiteral("c2")}));
}

TEST(TrackerActionCall, WrapsNameAndArguments)
{
    EXPECT_EQ(trackerActionCall(QStringLiteral("pause"), Json()), (Json{{"name", "pause"}, {"args", Json::object()}}));
    EXPECT_EQ(trackerActionCall(QStringLiteral("undo"), Json{{"undo_key", "u1"}}),
              (Json{{"name", "undo"}, {"args", {{"undo_key", "u1"}}}}));
}

TEST(TrackerThemeJson, ComparesByValueAndDefaultsToWork)
{
    EXPECT_EQ(TrackerTheme::fromJson(Json::object()), TrackerTheme{});
    const TrackerTheme dark{QStringLiteral("community"), QStringLiteral("dark"), std::nullopt};
    EXPECT_EQ(TrackerTheme::fromJson(dark.toJson()), dark);
    EXPECT_NE(dark, TrackerTheme{});

    // The text size goes along; a missing, odd or out-of-range one is the default size.
    TrackerTheme larger = dark;
    larger.textScale = 1.3;
    EXPECT_EQ(TrackerTheme::fromJson(larger.toJson()), larger);
    EXPECT_NE(larger, dark);
    for (const Json& odd : {Json("big"), Json(9.0), Json(0.0), Json(nullptr)}) {
        Json json = larger.toJson();
        json["text_scale"] = odd;
        EXPECT_EQ(TrackerTheme::fromJson(json).textScale, 1.0) << odd.dump();
    }
}

} // namespace
} // namespace tolvik
