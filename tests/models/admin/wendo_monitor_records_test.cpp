#include "models/admin/wendo_monitor_records.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(WendoMonitorRecords, FormatSecondsKeepsTwoDecimalsBelowASecondAndOneFromIt)
{
    const struct
    {
        qint64 ms;
        const char* text;
    } cases[] = {{999, "1.00s"}, {1000, "1.0s"}, {450, "0.45s"}, {1234, "1.2s"}, {2000, "2.0s"}, {0, "0.00s"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatSeconds(c.ms), QString::fromLatin1(c.text)) << c.ms;
}

TEST(WendoMonitorRecords, AnEmptySummaryReadsAsZerosAndACountMapWithTextFailsIt)
{
    const WendoSummary empty = WendoSummary::fromJson(Json::object());
    EXPECT_EQ(empty.total, 0);
    EXPECT_EQ(empty.running, 0);
    EXPECT_EQ(empty.successRate, 0);
    EXPECT_EQ(empty.costUsd, 0);
    EXPECT_FALSE(empty.truncated);
    EXPECT_EQ(empty.latencyMs, Percentiles{});
    EXPECT_FALSE(empty.latencyMs.p95);

    const Json wrong[] = {
        Json{{"by_model", {{"claude", "3"}}}},
        Json{{"by_day", Json::array()}},
        Json{{"tokens", {{"input", "many"}}}},
        Json{{"latency_ms", "fast"}},
        Json{{"truncated", "yes"}},
        Json{{"total", "5"}},
    };
    for (const Json& json : wrong)
        EXPECT_THROW(WendoSummary::fromJson(json), RecordFormatError) << json.dump();

    const WendoSummary full = WendoSummary::fromJson(
        Json{{"total", 10}, {"failed", 2}, {"failure_rate", 0.2}, {"latency_ms", {{"p95", 812.7}, {"count", 9}}},
             {"by_model", {{"claude", 7}, {"gpt", 3.0}}}, {"truncated", true}});
    EXPECT_EQ(full.latencyMs.p95, 812);
    EXPECT_EQ(full.latencyMs.count, 9);
    EXPECT_TRUE(full.truncated);
}

TEST(WendoMonitorRecords, RunsNeedAnIdAndKeepOnlyTheirOwnFieldsWhileCheckingTheRest)
{
    const WendoRun bare = WendoRun::fromJson(Json{{"id", "r1"}});
    EXPECT_EQ(bare.kind, QStringLiteral("background"));
    EXPECT_EQ(bare.status, QStringLiteral("completed"));
    EXPECT_FALSE(bare.latencySeconds());

    const WendoRun run = WendoRun::fromJson(Json{{"id", "r2"}, {"latency_ms", 12.9}, {"created_at", "yesterday"},
                                                 {"provider", "anthropic"}, {"cost_usd", 0.01},
                                                 {"tool_executions", Json::array()}});
    EXPECT_EQ(run.latencyMs, 12);
    EXPECT_FALSE(run.createdAt);
    EXPECT_EQ(run.latencySeconds(), QStringLiteral("0.01s"));
    EXPECT_EQ(WendoRun::fromJson(Json{{"id", "r3"}, {"created_at", "2026-12-19T10:00:00Z"}}).createdAt,
              parseIsoStrict(QStringLiteral("2026-12-19T10:00:00Z")));

    const Json wrong[] = {
        Json::object(),
        Json{{"id", 4}},
        Json{{"id", "r1"}, {"latency_ms", "12"}},
        Json{{"id", "r1"}, {"provider", 1}},
        Json{{"id", "r1"}, {"cost_usd", "0.1"}},
        Json{{"id", "r1"}, {"tool_executions", Json::object()}},
        Json{{"id", "r1"}, {"created_at", 5}},
    };
    for (const Json& json : wrong)
        EXPECT_THROW(WendoRun::fromJson(json), RecordFormatError) << json.dump();

    // Equality ignores what the monitor does not compare (the prompt here).
    WendoRun other = bare;
    other.prompt = QStringLiteral("Hello");
    EXPECT_EQ(other, bare);
    other.status = QStringLiteral("failed");
    EXPECT_NE(other, bare);
}

TEST(WendoMonitorRecords, ListRepliesDefaultWhenAbsentAndRefuseNonObjects)
{
    EXPECT_TRUE(wendoRunsFromReply(Json::object()).isEmpty());
    EXPECT_THROW(wendoRunsFromReply(Json{{"runs", Json::array({"r1"})}}), RecordFormatError);
    EXPECT_THROW(wendoRunsFromReply(Json::array()), RecordFormatError);

    const QList<ByModelRow> models = byModelRowsFromReply(Json{{"models", Json::array({Json{{"runs", 3}}})}});
    ASSERT_EQ(models.size(), 1);
    EXPECT_EQ(models[0].model, QStringLiteral("unknown"));
    EXPECT_THROW(byModelRowsFromReply(Json{{"models", Json::array({Json{{"provider", 2}}})}}), RecordFormatError);

    const UserUsage none = UserUsage::fromJson(Json::object());
    EXPECT_EQ(none.capDefault, 0);
    EXPECT_TRUE(none.users.isEmpty());
    EXPECT_THROW(UserUsage::fromJson(Json{{"users", Json::array({Json{{"over_cap", "no"}}})}}), RecordFormatError);
}

TEST(WendoMonitorRecords, AUserIsNamedOrShownByTheStartOfTheirId)
{
    const struct
    {
        Json json;
        const char* shown;
    } cases[] = {
        {Json{{"user_id", "4f1c9a7e22b0"}, {"user_name", ""}}, "4f1c9a7e"},
        {Json{{"user_id", "4f1c9a7e22b0"}}, "4f1c9a7e"},
        {Json{{"user_id", "abc"}}, "abc"},
        {Json{{"user_id", "4f1c9a7e22b0"}, {"user_name", "Ada"}}, "Ada"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserUsageRow::fromJson(c.json).displayName(), QString::fromLatin1(c.shown)) << c.json.dump();

    const GlobalLimit limit = GlobalLimit::fromJson(Json{{"cap", 2000}, {"base_cap", 1000}, {"enabled", true}});
    EXPECT_EQ(limit.cap, 2000);
    EXPECT_EQ(limit.baseCap, 1000);
    EXPECT_FALSE(limit.override);
    EXPECT_FALSE(limit.tripped);
    EXPECT_THROW(GlobalLimit::fromJson(Json{{"enabled", 1}}), RecordFormatError);
}

} // namespace tolvik
