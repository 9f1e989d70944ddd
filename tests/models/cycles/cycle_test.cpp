#include "models/cycles/cycle.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant cycleTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromUtf8(iso));
}

Json cycleTestRow(Json extra = Json::object())
{
    Json row{{"id", "c4"}, {"team_id", "acme"}, {"number", 4},
             {"starts_at", "2026-03-02T00:00:00Z"}, {"ends_at", "2026-03-16T00:00:00Z"}};
    for (const auto& [key, value] : extra.items())
        row[key] = value;
    return row;
}

TEST(CycleTest, WithoutAStatusTheDatesDecideAtTheMomentOfReading)
{
    struct Case
    {
        const char* name;
        Json extra;
        const char* now;
        CycleStatus status;
    };
    const QList<Case> cases{
        {"before the start", Json::object(), "2026-03-01T23:59:59.999Z", CycleStatus::upcoming},
        {"exactly at the start", Json::object(), "2026-03-02T00:00:00Z", CycleStatus::active},
        {"exactly at the end", Json::object(), "2026-03-16T00:00:00Z", CycleStatus::cooldown},
        {"long past the end", Json::object(), "2027-01-01T00:00:00Z", CycleStatus::cooldown},
        {"completed, whatever the dates", Json{{"completed_at", "2026-03-20T10:00:00Z"}}, "2026-03-05T00:00:00Z",
         CycleStatus::completed},
        {"a status always wins", Json{{"status", "completed"}}, "2026-03-05T00:00:00Z", CycleStatus::completed},
        {"a label is no wire form", Json{{"status", "Active"}}, "2026-03-05T00:00:00Z", CycleStatus::upcoming},
        {"an unknown status", Json{{"status", "paused"}}, "2026-03-05T00:00:00Z", CycleStatus::upcoming},
        {"a null status counts as none", Json{{"status", nullptr}}, "2026-03-05T00:00:00Z", CycleStatus::active},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cycle::fromJson(cycleTestRow(c.extra), cycleTestAt(c.now)).status, c.status);
    }
}

TEST(CycleTest, ReadsNumbersLabelsAndDefaultsAndRefusesWrongKinds)
{
    const Instant now = cycleTestAt("2026-03-05T00:00:00Z");
    const Cycle truncated = Cycle::fromJson(cycleTestRow({{"number", 4.9}, {"task_count", 2.5}}), now);
    EXPECT_EQ(truncated.number, 4);
    EXPECT_EQ(truncated.taskCount, 2);
    EXPECT_EQ(Cycle::fromJson(cycleTestRow({{"name", "   "}}), now).label(), QStringLiteral("Cycle 4"));
    EXPECT_EQ(Cycle::fromJson(cycleTestRow({{"name", "  Polish \n"}}), now).label(), QStringLiteral("Polish"));
    EXPECT_EQ(Cycle::fromJson(cycleTestRow(), now).label(), QStringLiteral("Cycle 4"));

    struct Refused
    {
        const char* name;
        Json row;
    };
    Json noStart = cycleTestRow();
    noStart.erase("starts_at");
    Json noTeam = cycleTestRow();
    noTeam.erase("team_id");
    const QList<Refused> refused{
        {"no start", noStart},
        {"no team", noTeam},
        {"a number as text", cycleTestRow({{"number", "4"}})},
        {"a name as a number", cycleTestRow({{"name", 7}})},
        {"an unreadable date", cycleTestRow({{"ends_at", "soon"}})},
        {"not an object", Json::array({1})},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_THROW(Cycle::fromJson(r.row, now), CycleFormatError);
    }

    // A list answer keeps the rows that read.
    int skipped = 0;
    const QList<Cycle> rows = cyclesFromRows(Json::array({cycleTestRow(), noStart, 3, cycleTestRow({{"id", "c5"}})}), now, &skipped);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.last().id, QStringLiteral("c5"));
    EXPECT_EQ(skipped, 2);
}

TEST(CycleTest, WritesItsKeysInOrderAndReadsBackAsItself)
{
    const Instant now = cycleTestAt("2026-03-05T00:00:00Z");
    const Cycle cycle = Cycle::fromJson(cycleTestRow({{"starts_at", "2026-03-02T09:30:00.250+02:00"}}), now);
    const Json written = cycle.toJson();
    QStringList keys;
    for (const auto& [key, value] : written.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, (QStringList{"id", "team_id", "number", "name", "description", "starts_at", "ends_at",
                                 "completed_at", "status", "task_count"}));
    EXPECT_EQ(written["starts_at"], "2026-03-02T07:30:00.250Z");
    EXPECT_TRUE(written["completed_at"].is_null());
    EXPECT_EQ(written["status"], "active");
    EXPECT_EQ(Cycle::fromJson(written, cycleTestAt("2030-01-01T00:00:00Z")), cycle) << "the written status is kept";
}

TEST(CycleTest, DaysRemainingCountsAnyPartOfADay)
{
    const Cycle cycle = Cycle::fromJson(cycleTestRow(), cycleTestAt("2026-03-05T00:00:00Z"));
    struct Case
    {
        const char* now;
        qint64 days;
    };
    const QList<Case> cases{{"2026-03-15T23:59:59.999Z", 1}, {"2026-03-14T00:00:00Z", 2}, {"2026-03-13T23:59:59Z", 3},
                            {"2026-03-16T00:00:00Z", 0}, {"2026-03-16T00:00:00.0005Z", 0}, {"2026-04-01T00:00:00Z", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(cycle.daysRemaining(cycleTestAt(c.now)), c.days) << c.now;
}

TEST(CycleTest, SettingsDefaultFromATeamAloneAndCopiesKeepTeamAndZone)
{
    const CycleSettings settings = CycleSettings::fromJson(Json{{"team_id", "acme"}});
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.durationWeeks, 2);
    EXPECT_EQ(settings.startWeekday, 1);
    EXPECT_EQ(settings.cooldownDays, 0);
    EXPECT_EQ(settings.upcomingCount, 2);
    EXPECT_TRUE(settings.autoAddStarted);
    EXPECT_TRUE(settings.autoRollover);
    EXPECT_DOUBLE_EQ(settings.defaultEstimateHours, 1.0);
    EXPECT_EQ(settings.timezone, QStringLiteral("UTC"));
    EXPECT_THROW(CycleSettings::fromJson(Json{{"enabled", true}}), CycleFormatError);
    EXPECT_THROW(CycleSettings::fromJson(Json{{"team_id", "acme"}, {"enabled", "yes"}}), CycleFormatError);

    const CycleSettings zoned = CycleSettings::fromJson(Json{{"team_id", "acme"}, {"timezone", "Asia/Kolkata"}});
    const CycleSettings copy = zoned.copyWith({.enabled = true, .cooldownDays = 3, .defaultEstimateHours = 2.5});
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.cooldownDays, 3);
    EXPECT_DOUBLE_EQ(copy.defaultEstimateHours, 2.5);
    EXPECT_EQ(copy.durationWeeks, 2);
    EXPECT_EQ(copy.timezone, QStringLiteral("Asia/Kolkata"));
    EXPECT_EQ(copy.teamId, QStringLiteral("acme"));
    const Json written = copy.toJson();
    EXPECT_EQ(written.size(), 10u);
    EXPECT_EQ(written.begin().key(), "team_id");
    EXPECT_EQ(written["timezone"], "Asia/Kolkata");
    EXPECT_EQ(CycleSettings::fromJson(written), copy);
}

TEST(CycleTest, MoveAndCloseAnswersDropWhatIsNotText)
{
    const CycleAssignResult moved =
        CycleAssignResult::fromJson(Json{{"moved", Json::array({"t1", 3, nullptr, "t2"})}, {"cycle_id", "c1"}});
    EXPECT_EQ(moved.moved, (QStringList{"t1", "t2"}));
    EXPECT_TRUE(moved.failed.isEmpty());
    EXPECT_EQ(moved.cycleId, QStringLiteral("c1"));

    const CycleCloseResult closed = CycleCloseResult::fromJson(Json{{"closed", true}, {"rolled", 3}});
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.rolled, 3);
    EXPECT_EQ(closed.released, 0);
    EXPECT_FALSE(closed.nextCycleId);
    EXPECT_FALSE(CycleCloseResult::fromJson(Json::object()).closed);
}

TEST(CycleTest, OnlyActiveAndUpcomingCyclesAreOfferedButAnyCycleIsFoundById)
{
    QList<Cycle> cycles;
    for (const char* status : {"completed", "active", "Active", "cooldown", "upcoming"}) {
        Cycle cycle = Cycle::fromJson(cycleTestRow({{"id", status}, {"status", status}}), Instant());
        cycles.append(cycle);
    }
    QStringList offered;
    for (const Cycle& cycle : offeredCycles(cycles))
        offered.append(cycle.id);
    EXPECT_EQ(offered, (QStringList{"active", "Active", "upcoming"})) << "\"Active\" is no wire form: it reads as upcoming";
    EXPECT_EQ(cycleById(cycles, QStringLiteral("completed"))->status, CycleStatus::completed);
    EXPECT_FALSE(cycleById(cycles, std::nullopt));
    EXPECT_FALSE(cycleById(cycles, QStringLiteral("gone")));
    EXPECT_EQ(cycleChipLabel(cycles, QStringLiteral("active")), QStringLiteral("Cycle 4"));
    EXPECT_FALSE(cycleChipLabel(cycles, QStringLiteral("gone"))) << "a cycle not in the list shows no chip";
    EXPECT_FALSE(cycleChipLabel(cycles, std::nullopt));
}

} // namespace
} // namespace tolvik
