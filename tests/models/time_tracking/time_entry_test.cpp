#include "models/time_tracking/time_entry.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {
namespace {

Instant entryAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

Json minimalEntryJson()
{
    return Json{{"id", "e1"}, {"started_at", "2025-03-04T09:00:00Z"}};
}

Json withKey(Json json, const char* key, Json value)
{
    json[key] = std::move(value);
    return json;
}

// Pins the local zone for a test and gives the system's back.
class PinnedEntryZone
{
public:
    explicit PinnedEntryZone(const char* zone) { setLocalTimeZoneForTesting(QTimeZone(zone)); }
    ~PinnedEntryZone() { setLocalTimeZoneForTesting(QTimeZone()); }
};

TEST(TimeEntryJson, TheLeastObjectReadsARunningTimerPieceWithNothingElse)
{
    const TimeEntry entry = TimeEntry::fromJson(minimalEntryJson());
    EXPECT_EQ(entry.id, QStringLiteral("e1"));
    EXPECT_TRUE(entry.userId.isEmpty());
    EXPECT_TRUE(entry.running);
    EXPECT_EQ(entry.source, QStringLiteral("timer"));
    EXPECT_EQ(entry.minutes, 0);
    EXPECT_TRUE(entry.allocations.empty());
    EXPECT_TRUE(entry.sharedWith.empty());
    EXPECT_TRUE(entry.apps.empty());
    EXPECT_FALSE(entry.notWork || entry.paused);
    EXPECT_FALSE(entry.match || entry.project || entry.runWorkedSeconds || entry.endedAt);

    EXPECT_FALSE(TimeEntry::fromJson(withKey(minimalEntryJson(), "ended_at", "2025-03-04T10:00:00Z")).running);
    const TimeEntry stopped = TimeEntry::fromJson(withKey(minimalEntryJson(), "running", false));
    EXPECT_FALSE(stopped.running);
    EXPECT_FALSE(stopped.endedAt);
}

TEST(TimeEntryJson, EachKeyIsReadByItsOwnTolerance)
{
    struct Case
    {
        const char* key;
        Json value;
        std::function<bool(const TimeEntry&)> holds;
    };
    const std::vector<Case> cases = {
        {"minutes", 12.9, [](const TimeEntry& e) { return e.minutes == 12; }},
        {"minutes", -3.7, [](const TimeEntry& e) { return e.minutes == 0; }}, // no negative time
        {"paused", "true", [](const TimeEntry& e) { return !e.paused; }},
        {"paused", 1, [](const TimeEntry& e) { return !e.paused; }},
        {"paused", true, [](const TimeEntry& e) { return e.paused; }},
        {"match", Json::array({1}), [](const TimeEntry& e) { return !e.match; }},
        {"match", Json::object(), [](const TimeEntry& e) { return e.match && e.match->reason == QStringLiteral("none"); }},
        {"project", Json{{"id", 7}, {"title", "P"}}, [](const TimeEntry& e) { return !e.project; }},
        {"project", "p1", [](const TimeEntry& e) { return !e.project; }},
        {"project", Json{{"id", "p1"}, {"title", ""}},
         [](const TimeEntry& e) { return e.project && e.project->title == QStringLiteral("Untitled project"); }},
        {"project", Json{{"id", "p1"}, {"title", "Launch"}},
         [](const TimeEntry& e) { return e.project == TimeEntryProject{QStringLiteral("p1"), QStringLiteral("Launch")}; }},
        {"source", nullptr, [](const TimeEntry& e) { return e.source == QStringLiteral("timer"); }},
        {"source", "wormhole", [](const TimeEntry& e) { return e.source == QStringLiteral("wormhole") && !e.fromTracker(); }},
        {"allocations", Json::array({1, Json{{"task_id", "t1"}, {"minutes", 5.5}}}),
         [](const TimeEntry& e) { return e.allocations.size() == 1 && e.allocations[0].minutes == 5; }},
        {"shared_with", Json::array({Json{{"source", nullptr}, {"name", "Fix"}}}),
         [](const TimeEntry& e) { return e.sharedWith.size() == 1 && e.sharedWith[0].source == QStringLiteral("timer"); }},
        {"run_worked_seconds", 600.4, [](const TimeEntry& e) { return e.runWorkedSeconds == 600; }},
    };
    for (const Case& c : cases) {
        const TimeEntry entry = TimeEntry::fromJson(withKey(minimalEntryJson(), c.key, c.value));
        EXPECT_TRUE(c.holds(entry)) << c.key << " = " << c.value.dump();
    }
}

TEST(TimeEntryJson, AWrongTypeOrABadTimeFailsTheWholeEntry)
{
    const std::vector<std::pair<const char*, Json>> failing = {
        {"minutes", "12"},
        {"id", 5},
        {"started_at", "yesterday"},
        {"started_at", nullptr},
        {"ended_at", 17},
        {"running", "yes"},
        {"note", Json::array()},
        {"allocations", "t1"},
        {"allocations", Json::array({Json{{"minutes", 3}}})},
        {"apps", Json::array({Json{{"name", "Editor"}, {"spans", Json::array({Json::array({"soon", "later"})})}}})},
        {"run_worked_seconds", "600"},
    };
    for (const auto& [key, value] : failing)
        EXPECT_THROW(TimeEntry::fromJson(withKey(minimalEntryJson(), key, value)), RecordFormatError) << key << " = " << value.dump();
    EXPECT_THROW(TimeEntry::fromJson(Json::array()), RecordFormatError);
    EXPECT_THROW(TimeEntry::fromJson(Json{{"started_at", "2025-03-04T09:00:00Z"}}), RecordFormatError);
}

// What a hostile or broken answer gives is clamped to the entry's span: no negative time, no
// count no sum can hold.
TEST(TimeEntryJson, ImpossibleTimesAreClampedToTheirSpan)
{
    const qint64 most = std::numeric_limits<qint64>::max();
    const struct
    {
        const char* ended;
        qint64 minutes;
        qint64 allocated;
        qint64 expectedMinutes;
        qint64 expectedAllocated;
        const char* expectedEnd;
    } cases[] = {
        {"2025-03-04T10:00:00Z", -30, -30, 0, 0, "2025-03-04T10:00:00Z"},
        {"2025-03-04T10:00:00Z", most, most, 60, 60, "2025-03-04T10:00:00Z"},
        {"2025-03-04T08:30:00Z", 30, 30, 0, 0, "2025-03-04T09:00:00Z"}, // an end before the start
        {"2025-03-04T10:00:00Z", 45, 20, 45, 20, "2025-03-04T10:00:00Z"},
        {nullptr, most, most, TimeEntry::kMaxRunningMinutes, TimeEntry::kMaxRunningMinutes, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        Json json = withKey(minimalEntryJson(), "minutes", c.minutes);
        json["allocations"] = Json::array({Json{{"task_id", "t1"}, {"minutes", c.allocated}}});
        if (c.ended)
            json["ended_at"] = c.ended;
        const TimeEntry entry = TimeEntry::fromJson(json);
        EXPECT_EQ(entry.minutes, c.expectedMinutes);
        ASSERT_EQ(entry.allocations.size(), 1u);
        EXPECT_EQ(entry.allocations[0].minutes, c.expectedAllocated);
        EXPECT_EQ(entry.endedAt, c.expectedEnd ? std::optional<Instant>(entryAt(c.expectedEnd)) : std::nullopt);
        EXPECT_GE(entry.spanMinutes(entryAt("2025-03-04T12:00:00Z")), 0);
        EXPECT_TRUE(TimeEntry::fromJson(entry.toJson()) == entry) << "clamping reads back as itself";
    }
}

TEST(TimeEntryJson, AppsSkipWhatIsNotASpanOrAnId)
{
    const TrackerApp app = TrackerApp::fromJson(Json{
        {"minutes", 4},
        {"spans", Json::array({Json::array({"2025-03-04T09:00:00Z", "2025-03-04T09:04:00Z", "2025-03-04T09:05:00Z"}),
                               Json::array({"2025-03-04T09:00:00Z", 3}), "x",
                               Json::array({"2025-03-04T09:00:00Z", "2025-03-04T09:04:00Z"})})},
        {"other_app_ids", Json::array({"b", 3, "c"})}});
    EXPECT_EQ(app.name, QStringLiteral("An app"));
    ASSERT_EQ(app.spans.size(), 1u);
    EXPECT_EQ(app.spans[0].end, entryAt("2025-03-04T09:04:00Z"));
    EXPECT_EQ(app.otherAppIds, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(TrackerApp::fromJson(Json{{"app_id", "code"}}).name, QStringLiteral("code"));

    const TrackerMatch match = TrackerMatch::fromJson(
        Json{{"suggestions", Json::array({Json{{"task_id", 4}}, Json{{"task_id", "t2"}, {"reason", "link"}}, "t3"})}});
    EXPECT_EQ(match.suggestions, (std::vector<TrackerSuggestion>{{QStringLiteral("t2"), QStringLiteral("link")}}));
}

TEST(TimeEntryJson, WritingGivesTheTwentyFiveKeysInOrderAndReadsBackTheSame)
{
    PinnedEntryZone zone("Europe/Berlin");
    Json full = minimalEntryJson();
    full["started_at"] = "2025-03-04T09:00:00.123456"; // zone-less: Berlin wall clock
    full["ended_at"] = "2025-03-04T09:30:00+01:00";
    full["team_id"] = "team";
    full["note"] = "n";
    full["allocations"] = Json::array({Json{{"task_id", "t1"}, {"minutes", 30}, {"note", nullptr}, {"title", "Fix"}}});
    full["shared_with"] = Json::array({Json{{"source", "session"}, {"name", nullptr}}});
    full["apps"] = Json::array({Json{{"app_id", nullptr}, {"name", "Editor"}, {"minutes", 3},
                                     {"spans", Json::array({Json::array({"2025-03-04T08:00:00.000Z", "2025-03-04T08:03:00.000Z"})})},
                                     {"other_app_ids", Json::array({"x"})}}});
    full["match"] = Json{{"reason", "jev"}, {"suggestions", Json::array({Json{{"task_id", "t2"}, {"reason", nullptr}}})}, {"agent", "Codex"}};
    full["project"] = Json{{"id", "p"}, {"title", "P"}};
    full["paused"] = true;
    full["run_worked_seconds"] = 60;

    const TimeEntry entry = TimeEntry::fromJson(full);
    EXPECT_EQ(entry.startedAt, entryAt("2025-03-04T08:00:00.123456Z"));
    const Json written = entry.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected = {
        "id", "user_id", "team_id", "started_at", "ended_at", "minutes", "running", "note", "source",
        "allocations", "shared_with", "mode", "device_id", "device_name", "platform", "last_active_at", "apps",
        "match", "not_work", "client_id", "project", "resumed_from_id", "end_reason", "paused", "run_worked_seconds"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(written["started_at"], "2025-03-04T08:00:00.123456Z");
    EXPECT_EQ(written["ended_at"], "2025-03-04T08:30:00.000Z");
    EXPECT_TRUE(written["mode"].is_null());
    EXPECT_EQ(written["apps"], full["apps"]);
    EXPECT_EQ(written["match"], full["match"]);
    EXPECT_EQ(written["allocations"], full["allocations"]);
    const TimeAllocation untitled{QStringLiteral("t"), 1, std::nullopt, std::nullopt};
    EXPECT_FALSE(untitled.toJson().contains("title"));
    EXPECT_EQ(TimeEntry::fromJson(written), entry);
}

TEST(TimeEntryQuestions, ClockAndSpanCountWholeSeconds)
{
    const Instant now = entryAt("2025-03-04T10:00:00Z");
    TimeEntry open = TimeEntry::fromJson(minimalEntryJson());
    open.startedAt = now.plusMicros(-90'000'000);
    open.runWorkedSeconds = 600;
    EXPECT_EQ(open.clockSeconds(now), 690);
    EXPECT_EQ(open.clockMinutes(now), 11);

    struct Span
    {
        qint64 seconds;
        qint64 spanSeconds;
        qint64 spanMinutes;
    };
    for (const Span& span : {Span{89, 89, 1}, Span{90, 90, 2}, Span{-90, 0, -2}, Span{29, 29, 0}}) {
        TimeEntry ended = open;
        ended.endedAt = open.startedAt.plusMicros(span.seconds * 1'000'000);
        EXPECT_EQ(ended.spanSeconds(now), span.spanSeconds) << span.seconds;
        EXPECT_EQ(ended.spanMinutes(now), span.spanMinutes) << span.seconds;
    }
}

TEST(TimeEntryQuestions, ALivePauseEndedLessThanADayAgo)
{
    const Instant now = entryAt("2025-03-05T10:00:00Z");
    TimeEntry paused = TimeEntry::fromJson(minimalEntryJson());
    paused.paused = true;
    paused.endedAt = now.plusMicros(-(23 * 3600 + 59 * 60) * 1'000'000LL);
    EXPECT_TRUE(paused.isLivePause(now));
    paused.endedAt = now.plusMicros(-86400LL * 1'000'000);
    EXPECT_FALSE(paused.isLivePause(now));
    paused.endedAt.reset();
    EXPECT_FALSE(paused.isLivePause(now));
}

TEST(TimeEntryQuestions, TagsTasksAndNotes)
{
    TimeEntry entry = TimeEntry::fromJson(minimalEntryJson());
    entry.note = QStringLiteral("own");
    entry.allocations = {{QStringLiteral("t1"), 10, QStringLiteral(""), std::nullopt},
                         {QStringLiteral("t2"), 5, QStringLiteral("second"), std::nullopt},
                         {QStringLiteral("t1"), 7, QStringLiteral("late"), std::nullopt}};
    EXPECT_EQ(entry.taskIds(), (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t1")}));
    EXPECT_TRUE(entry.covers(QStringLiteral("t2")));
    EXPECT_FALSE(entry.covers(QStringLiteral("t3")));
    EXPECT_EQ(entry.minutesFor(QStringLiteral("t1")), 10);
    EXPECT_EQ(entry.minutesFor(QStringLiteral("t3")), 0);
    EXPECT_EQ(entry.noteFor(QStringLiteral("t1")), QStringLiteral("late"));
    EXPECT_EQ(entry.noteFor(QStringLiteral("t3")), QStringLiteral("own"));

    entry.match = TrackerMatch{QStringLiteral("link"), {}, {}, {}, {}};
    EXPECT_EQ(entry.trackerTag(), QStringLiteral("Link"));
    entry.source = QStringLiteral("agent");
    EXPECT_EQ(entry.trackerTag(), QStringLiteral("Agent"));
    EXPECT_TRUE(entry.fromTracker());
    EXPECT_FALSE(entry.isUnsorted());
    entry.allocations.clear();
    EXPECT_TRUE(entry.isUnsorted());
    entry.source = QStringLiteral("manual");
    entry.match->reason = QStringLiteral("timer");
    EXPECT_EQ(entry.trackerTag(), QStringLiteral("Timer"));
}

TEST(TimeEntryCopyWith, ClearNoteWinsAndNoFieldCanBeEmptied)
{
    TimeEntry entry = TimeEntry::fromJson(withKey(minimalEntryJson(), "ended_at", "2025-03-04T10:00:00Z"));
    entry.note = QStringLiteral("old");
    TimeEntry::Changes changes;
    changes.note = QStringLiteral("new");
    EXPECT_EQ(entry.copyWith(changes).note, QStringLiteral("new"));
    changes.clearNote = true;
    EXPECT_FALSE(entry.copyWith(changes).note);
    const TimeEntry kept = entry.copyWith({});
    EXPECT_EQ(kept, entry);
    EXPECT_TRUE(kept.endedAt);
}

TEST(TimeEntryRuns, PaidSecondsWalkTheEndedNonCandidatePieces)
{
    const Instant t0 = entryAt("2025-03-04T09:00:00Z");
    const auto piece = [t0](const char* id, int startMinute, std::optional<int> endMinute, const char* from) {
        TimeEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.startedAt = t0.plusMicros(startMinute * 60'000'000LL);
        if (endMinute)
            entry.endedAt = t0.plusMicros(*endMinute * 60'000'000LL);
        if (from)
            entry.resumedFromId = QString::fromLatin1(from);
        return entry;
    };
    const TimeEntry first = piece("a", 0, 10, nullptr);
    const TimeEntry second = piece("b", 20, 25, "a");
    const TimeEntry third = piece("c", 30, std::nullopt, "b");
    EXPECT_EQ(runPaidSeconds(third, {first, second, third}), 15 * 60);

    TimeEntry candidate = second;
    candidate.mode = QStringLiteral("candidate");
    EXPECT_EQ(runPaidSeconds(third, {first, candidate, third}), 10 * 60);

    TimeEntry open = second;
    open.endedAt.reset();
    EXPECT_EQ(runPaidSeconds(third, {first, open, third}), 0);

    // A cycle of ids ends the walk.
    const TimeEntry looped = piece("a", 0, 10, "b");
    EXPECT_EQ(runPaidSeconds(third, {looped, second, third}), 15 * 60);
}

TEST(TimeEntryWeeks, MondayIsLocalMidnightOfTheWeeksFirstDay)
{
    PinnedEntryZone zone("America/New_York");
    // Sunday afternoon, March 9 2025, the day clocks go forward.
    EXPECT_EQ(mondayOf(entryAt("2025-03-09T19:00:00Z")), entryAt("2025-03-03T05:00:00Z"));
    EXPECT_EQ(mondayOf(entryAt("2025-03-03T05:00:00Z")), entryAt("2025-03-03T05:00:00Z"));
    EXPECT_EQ(mondayOf(entryAt("2025-03-04T03:00:00Z")), entryAt("2025-03-03T05:00:00Z")) << "Monday evening locally";
    // The week after the change: 24-hour steps back from Sunday's midnight land an hour off.
    EXPECT_EQ(mondayOf(entryAt("2025-03-16T16:00:00Z")), entryAt("2025-03-10T04:00:00Z"));
}

TEST(TrackerApps, MergingKeepsFirstSeenIdsWithoutTheMergedOne)
{
    const TrackerApp none{std::nullopt, QStringLiteral("Editor"), 3, {}, {}};
    const TrackerApp a{QStringLiteral("A"), QStringLiteral("Other"), 4, {}, {QStringLiteral("A"), QStringLiteral("B")}};
    EXPECT_EQ(a.appIds(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    const TrackerApp merged = none.mergedWith(a);
    EXPECT_EQ(merged.appId, QStringLiteral("A"));
    EXPECT_EQ(merged.name, QStringLiteral("Editor"));
    EXPECT_EQ(merged.minutes, 7);
    EXPECT_EQ(merged.otherAppIds, QStringList{QStringLiteral("B")});
}

} // namespace
} // namespace tolvik
