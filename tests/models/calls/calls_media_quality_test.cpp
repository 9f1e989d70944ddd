#include "models/calls/call_media.h"
#include "models/calls/call_quality.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvik {
namespace {

using Quality = CallNetworkQuality;

TEST(CallMediaRecords, WorseQualityRanksKnownValuesAndIgnoresUnknown)
{
    struct Case
    {
        std::optional<Quality> a;
        std::optional<Quality> b;
        Quality worse;
    };
    const Case cases[] = {
        {Quality::good, Quality::unknown, Quality::good},
        {Quality::unknown, Quality::poor, Quality::poor},
        {Quality::poor, Quality::lost, Quality::lost},
        {Quality::lost, Quality::excellent, Quality::lost},
        {std::nullopt, Quality::good, Quality::good},
        {Quality::excellent, std::nullopt, Quality::excellent},
        {std::nullopt, std::nullopt, Quality::unknown},
        {Quality::unknown, Quality::unknown, Quality::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(worseNetworkQuality(c.a, c.b), c.worse)
            << callNetworkQualityName(c.a.value_or(Quality::unknown)).toStdString() << " vs "
            << callNetworkQualityName(c.b.value_or(Quality::unknown)).toStdString();
}

TEST(CallMediaRecords, PeersCompareByEveryFieldAndPrintTheirState)
{
    CallMediaPeer a{QStringLiteral("u1"), QStringLiteral("Ann"), true, false, false, Quality::good};
    CallMediaPeer b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.name.reset();
    EXPECT_NE(a, b);
    b = a;
    b.screen = true;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(), QStringLiteral("CallMediaPeer(u1, mic: true, camera: false, screen: false, quality: good)"));
    EXPECT_EQ(callNetworkQualityFromName(QStringLiteral("poor")), Quality::poor);
    EXPECT_EQ(callNetworkQualityFromName(QStringLiteral("bogus")), Quality::unknown);
}

TEST(CallQualitySamplerTest, MediansRoundAndClampEachMeasure)
{
    CallQualitySampler odd;
    for (double rtt : {0.010, 0.030, 0.020})
        odd.add({.rttSeconds = rtt});
    EXPECT_EQ(odd.summary().rttMs, 20);

    CallQualitySampler even;
    for (double rtt : {0.010, 0.020, 0.030, 0.040})
        even.add({.rttSeconds = rtt});
    EXPECT_EQ(even.summary().rttMs, 25);

    CallQualitySampler screen;
    screen.add({.screenShareFps = 29.95, .screenShareHeight = 1080});
    screen.add({.screenShareFps = 29.97, .screenShareHeight = 1081});
    EXPECT_EQ(screen.summary().screenShareFps, 30.0);
    EXPECT_EQ(screen.summary().screenShareHeight, 1081); // 1080.5 rounds away from zero

    CallQualitySampler high;
    high.add({.rttSeconds = 90.0, .jitterSeconds = {20.0}, .screenShareFps = 300.0, .screenShareHeight = 10000});
    const CallMeasuredQuality clamped = high.summary();
    EXPECT_EQ(clamped.rttMs, 60000);
    EXPECT_EQ(clamped.jitterMs, 10000);
    EXPECT_EQ(clamped.screenShareFps, 240.0);
    EXPECT_EQ(clamped.screenShareHeight, 8640);
}

TEST(CallQualitySamplerTest, MissingStatisticsAreNeverSampled)
{
    CallQualitySampler sampler;
    sampler.add({.rttSeconds = -1.0, .jitterSeconds = {-0.5, 0.004}, .screenShareFps = -1.0, .screenShareHeight = 0});
    const CallMeasuredQuality quality = sampler.summary();
    EXPECT_EQ(quality.rttMs, std::nullopt);
    EXPECT_EQ(quality.jitterMs, 4);
    EXPECT_EQ(quality.screenShareFps, std::nullopt);
    EXPECT_EQ(quality.screenShareHeight, std::nullopt);
    EXPECT_EQ(quality.toJson().dump(), R"({"jitter_ms":4})");
    EXPECT_EQ(CallQualitySampler().summary().toJson().dump(), "{}");
}

TEST(CallQualitySamplerTest, PacketLossCountsEachTracksLatestTotalsOnce)
{
    CallQualitySampler sampler;
    sampler.add({.audioPackets = {{QStringLiteral("a1"), {0, 50}}}});
    sampler.add({.audioPackets = {{QStringLiteral("a1"), {1, 199}}}}); // the same track's counters grew
    EXPECT_EQ(sampler.summary().packetLossPct, 0.5);

    sampler.add({.audioPackets = {{QStringLiteral("a2"), {-3, 200}}}}); // a negative count is taken as 0
    EXPECT_EQ(sampler.summary().packetLossPct, 0.25);

    CallQualitySampler silent;
    silent.add({.audioPackets = {{QStringLiteral("a1"), {0, 0}}}});
    EXPECT_EQ(silent.summary().packetLossPct, std::nullopt);
}

TEST(CallQualitySamplerTest, JsonKeepsTheKeyOrder)
{
    CallMeasuredQuality quality{12, 3, 1.25, 29.9, 720};
    EXPECT_EQ(quality.toJson().dump(),
              R"({"rtt_ms":12,"jitter_ms":3,"packet_loss_pct":1.25,"screen_share_fps":29.9,"screen_share_height":720})");
}

} // namespace
} // namespace tolvik
