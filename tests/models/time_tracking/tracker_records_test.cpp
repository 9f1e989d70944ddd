#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/week_report.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class PinnedTrackerZone
{
public:
    PinnedTrackerZone() { setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin")); }
    ~PinnedTrackerZone() { setLocalTimeZoneForTesting(QTimeZone()); }
};

TEST(TrackerConfigJson, ListsKeepAnEmptyListAndFallBackOnAnythingElse)
{
    EXPECT_TRUE(TrackerConfig::fromJson(Json{{"agent_clis", Json::array()}}).agentClis.isEmpty());
    EXPECT_EQ(TrackerConfig::fromJson(Json{{"agent_clis", "x"}}).agentClis.size(), 6);
    EXPECT_EQ(TrackerConfig::fromJson(Json::object()).agentClis, TrackerConfig::defaultAgentClis());
    EXPECT_EQ(TrackerConfig::fromJson(Json{{"agent_clis", Json::array({"a", 1})}}).agentClis, QStringList{QStringLiteral("a")});
    EXPECT_EQ(TrackerConfig::fromJson(Json{{"idle_minutes", 2.7}}).idleMinutes, 2);
    EXPECT_EQ(TrackerConfig::fromJson(Json::object()).idleMinutes, 5);
    EXPECT_THROW(TrackerConfig::fromJson(Json{{"idle_minutes", "5"}}), RecordFormatError);
    EXPECT_TRUE(TrackerConfig().ownApps.contains(QStringLiteral("tolvik.desktop"))) << "the Linux build's desktop id";
    const TrackerConfig config = TrackerConfig::fromJson(Json{{"own_sites", Json::array({"a.example"})}, {"agent_run_max_minutes", 12}});
    EXPECT_EQ(TrackerConfig::fromJson(config.toJson()), config);
}

TEST(TrackerAnswers, EachAnswerReadsByItsOwnTolerance)
{
    const TrackerMatchAnswer match = TrackerMatchAnswer::fromJson(
        Json{{"task_id", "t1"}, {"role", "Primary"}, {"suggestions", Json::array({Json{{"task_id", 1}}, Json{{"task_id", "t2"}}})}});
    EXPECT_FALSE(match.role) << "letter case matters";
    EXPECT_EQ(match.reason, QStringLiteral("none"));
    EXPECT_EQ(match.suggestions.size(), 1u);
    EXPECT_EQ(TrackerMatchAnswer::fromJson(Json{{"role", "shared"}}).role, QStringLiteral("shared"));
    EXPECT_TRUE(TrackerMatchAnswer::fromJson(Json{{"reason", "unavailable"}}).unavailable());

    const TrackerBlockResult bare = TrackerBlockResult::fromJson(Json{{"client_id", "c1"}, {"ended_at", "not a time"}});
    EXPECT_EQ(bare.status, QStringLiteral("unchanged"));
    EXPECT_FALSE(bare.endedAt);
    EXPECT_FALSE(TrackerBlockResult::fromJson(Json{{"client_id", "c1"}, {"ended_at", 5}}).endedAt);
    EXPECT_TRUE(TrackerBlockResult::fromJson(Json{{"client_id", "c1"}, {"ended_at", "2025-03-04T10:00:00Z"}}).endedAt);

    EXPECT_FALSE(TrackerDraftAnswer::fromJson(Json{{"task", "t1"}}).taskId);
    EXPECT_EQ(TrackerDraftAnswer::fromJson(Json{{"task", Json{{"id", "t1"}}}}).taskId, QStringLiteral("t1"));
    EXPECT_THROW(TrackerDraftAnswer::fromJson(Json{{"entries", Json::array({Json{{"started_at", "2025-03-04"}}})}}), RecordFormatError);
    EXPECT_THROW(TrackerDraftAnswer::fromJson(Json{{"title", 3}}), RecordFormatError);

    EXPECT_TRUE(TrackerJudgeAnswer::fromJson(Json{{"ended", true}, {"confidence", 0.9}}).ended);
    EXPECT_FALSE(TrackerJudgeAnswer::fromJson(Json{{"ended", "true"}}).ended);
    EXPECT_THROW(TrackerJudgeAnswer::fromJson(Json{{"confidence", "high"}}), RecordFormatError);
}

TEST(TrackerAnswers, AnUndoRecordSendsBackEveryKeyTheServerGave)
{
    const ReassignResult result = ReassignResult::fromAnswer(Json{
        {"data", Json::array()},
        {"undo", Json::array({"x", Json{{"entry_ids", Json::array({"e1", 2, "e2"})}, {"task_id", "t0"}, {"split_of", "e9"}}})}});
    ASSERT_EQ(result.undo.size(), 1u);
    const Json back = result.undo[0].toJson();
    EXPECT_EQ(back["split_of"], "e9");
    EXPECT_EQ(back["entry_ids"], Json::array({"e1", "e2"}));
    EXPECT_EQ(back["not_work"], false);
    EXPECT_TRUE(ReassignResult::fromAnswer(Json{{"data", Json::array()}, {"undo", Json{{"entry_ids", Json::array()}}}}).undo.empty());

    const DeleteResult deleted = DeleteResult::fromData(Json{{"entry_ids", Json::array({"e1", 4})}, {"deleted_seconds", 12.7}});
    EXPECT_EQ(deleted.entryIds, QStringList{QStringLiteral("e1")});
    EXPECT_EQ(deleted.deletedSeconds, 12);
    EXPECT_FALSE(deleted.undo);
    EXPECT_EQ(DeleteResult::fromData(Json::array()).deletedSeconds, 0);
}

TEST(TrackerStatusJson, SkipsUnreadableDaysAndReadsBackWhatItWrites)
{
    PinnedTrackerZone zone;
    const Json json{
        {"sessions", Json::array({Json{{"device_id", "d1"}, {"started_at", "2025-03-04T08:00:00Z"}, {"last_seen_at", "2025-03-04T09:00:00Z"}}})},
        {"tracking", Json::array({Json{{"id", "e1"}, {"started_at", "2025-03-04T08:00:00Z"}, {"source", "activity"}}})},
        {"drafts", Json::array({Json{{"task_id", 1}}, Json{{"task_id", "t1"}, {"minutes", 7}}})},
        {"unsorted_days", Json::array({Json{{"day", "2025-03-04"}, {"minutes", 30}}, Json{{"day", "tomorrow"}}, Json{{"day", 3}}})}};
    const TrackerStatus status = TrackerStatus::fromJson(json);
    EXPECT_EQ(status.drafts.size(), 1u);
    ASSERT_EQ(status.unsortedDays.size(), 1u);
    EXPECT_EQ(status.unsortedDays[0].day, *parseIsoStrict(u"2025-03-03T23:00:00Z")) << "a date alone is local midnight";
    const Json written = status.toJson();
    EXPECT_EQ(written["unsorted_days"][0]["day"], "2025-03-04");
    EXPECT_EQ(TrackerStatus::fromJson(written), status);

    EXPECT_THROW(TrackerStatus::fromJson(Json{{"sessions", Json::array({Json{{"device_id", "d1"}}})}}), RecordFormatError);
    EXPECT_THROW(TrackerStatus::fromJson(Json{{"tracking", Json::array({Json{{"id", "e1"}}})}}), RecordFormatError);
}

TEST(WeekReportJson, EmptyValuesAndLabelsFollowTheirRows)
{
    const WeekReport report = WeekReport::fromJson(Json{
        {"team_id", "team"}, {"week_start", "2025-03-03"}, {"totals", Json::array()},
        {"people", Json::array({Json{{"user_id", "u1"}}, Json{{"user_id", "u2"}, {"money_visible", false}}})},
        {"by_kind", Json::array({Json::object(), Json{{"kind", "yodelling"}}, Json{{"kind", "fixing_bugs"}}})},
        {"by_project", Json::array({Json{{"minutes", 5}}})}});
    EXPECT_EQ(report.tz, QStringLiteral("UTC"));
    EXPECT_EQ(report.minutes, 0);
    EXPECT_FALSE(report.valueCredits);
    EXPECT_FALSE(report.unratedMinutes);
    EXPECT_EQ(report.unsortedMinutes, 0);
    EXPECT_TRUE(report.people[0].moneyVisible);
    EXPECT_FALSE(report.people[1].moneyVisible);
    EXPECT_EQ(report.byKind[0].label(), QStringLiteral("Building"));
    EXPECT_EQ(report.byKind[1].label(), QStringLiteral("Other"));
    EXPECT_EQ(report.byKind[2].label(), QStringLiteral("Fixing bugs"));
    EXPECT_EQ(report.byProject[0].title, QStringLiteral("No project"));
    EXPECT_FALSE(report.byProject[0].projectId);
    EXPECT_EQ(WeekReport::fromJson(report.toJson()), report);

    for (const Json& broken : {Json{{"week_start", "2025-03-03"}}, Json{{"team_id", "team"}, {"week_start", "March"}},
                               Json{{"team_id", "team"}, {"week_start", "2025-03-03"}, {"people", Json::array({Json::object()})}}})
        EXPECT_THROW(WeekReport::fromJson(broken), RecordFormatError) << broken.dump();
}

TEST(WeekReportJson, DatesAreWrittenAsTheirLocalCalendarDay)
{
    PinnedTrackerZone zone;
    WeekReport report;
    report.teamId = QStringLiteral("team");
    report.weekStart = *parseIsoStrict(u"2025-03-02T23:00:00Z"); // Monday 00:00 in Berlin
    WeekPerson person;
    person.userId = QStringLiteral("u1");
    person.hourlyRate = 42.5;
    person.days = {{*parseIsoStrict(u"2025-03-03T23:00:00Z"), 60, 5}};
    report.people = {person};
    const Json written = report.toJson();
    EXPECT_EQ(written["week_start"], "2025-03-03");
    EXPECT_EQ(written["people"][0]["days"][0]["date"], "2025-03-04");
    EXPECT_EQ(WeekReport::fromJson(written), report);
}

TEST(TaskEarningsJson, TheMultiplierDefaultsAndTheTaskIdIsRequired)
{
    const TaskEarnings plain = TaskEarnings::fromJson(Json{{"task_id", "t1"}});
    EXPECT_EQ(plain.multiplier, 1.0);
    EXPECT_FALSE(plain.capped);
    EXPECT_EQ(TaskEarnings::fromJson(Json{{"task_id", "t1"}, {"multiplier", Json{{"applied", 2}}}}).multiplier, 2.0);
    EXPECT_EQ(TaskEarnings::fromJson(Json{{"task_id", "t1"}, {"multiplier", 3}}).multiplier, 1.0);
    EXPECT_THROW(TaskEarnings::fromJson(Json{{"minutes", 3}}), RecordFormatError);
    EXPECT_THROW(TaskEarnings::fromJson(Json{{"task_id", "t1"}, {"lines", Json::array({Json{{"minutes", 3}}})}}), RecordFormatError);
    const TaskEarnings lined = TaskEarnings::fromJson(
        Json{{"task_id", "t1"}, {"lines", Json::array({Json{{"user_id", "u1"}, {"minutes", 90.5}, {"hourly_rate", 30}}})}});
    EXPECT_EQ(lined.lines, (std::vector<EarningsLine>{{QStringLiteral("u1"), 90, std::nullopt, 30.0}}));
}

} // namespace
} // namespace tolvik
