#include "platform/host_channels.h"
#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "services/calls/media/screen_share_sources.h"
#include "services/capture/capture_engine_service.h"
#include "utils/json/json.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

namespace tolvik {
namespace {

MediaScreenShareListing listed(const QString& id, bool screen, const QString& name, QByteArray thumbnail = {})
{
    MediaScreenShareListing entry;
    entry.id = id;
    entry.isScreen = screen;
    entry.name = name;
    if (!thumbnail.isNull())
        entry.thumbnail = thumbnail;
    return entry;
}

QStringList namesOf(const QList<ScreenShareSource>& sources)
{
    QStringList names;
    for (const ScreenShareSource& source : sources)
        names << source.name;
    return names;
}

TEST(ScreenShareSourcesFrom, NamesScreensByPlaceAndWindowsByTrimmedTitleScreensFirst)
{
    const QList<MediaScreenShareListing> listing = {
        listed(QStringLiteral("w1"), false, QStringLiteral(" Notes "), QByteArray("png")),
        listed(QStringLiteral("s1"), true, QStringLiteral("HDMI-1"), QByteArray()),
        listed(QString(), true, QStringLiteral("no id")),
        listed(QStringLiteral("w2"), false, QStringLiteral("   ")),
        listed(QStringLiteral("s2"), true, QStringLiteral("DP-2")),
        listed(QString(), false, QStringLiteral("Orphan")),
        listed(QStringLiteral("w3"), false, QStringLiteral("Terminal")),
    };
    const QList<ScreenShareSource> sources = screenShareSourcesFrom(listing);

    EXPECT_EQ(namesOf(sources), (QStringList{"Screen 1", "Screen 2", "Notes", "Terminal"}));
    ASSERT_EQ(sources.size(), 4);
    EXPECT_EQ(sources[0].id, QStringLiteral("s1"));
    EXPECT_TRUE(sources[0].isScreen);
    EXPECT_FALSE(sources[0].thumbnail) << "an empty thumbnail counts as none";
    EXPECT_EQ(sources[2].id, QStringLiteral("w1"));
    EXPECT_FALSE(sources[2].isScreen);
    EXPECT_EQ(sources[2].thumbnail, QByteArray("png"));
    EXPECT_TRUE(screenShareSourcesFrom({}).isEmpty());
}

class ScreenShareEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { CallTrace::instance().clear(); }

    void make(HostChannels* channels = nullptr)
    {
        CallMediaEngine::Deps deps{client, clock, clock, CallEffectsSupport{}, {}, channels};
        engine = std::make_unique<CallMediaEngine>(
            QStringLiteral("c1"),
            CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("room-1"), QStringLiteral("t"),
                                 QStringLiteral("me")},
            CallMediaRefresh{}, std::move(deps));
        QObject::connect(engine.get(), &CallMediaEngine::mediaEvent, engine.get(),
                         [this](const CallMediaEvent& event) { events << callMediaEventText(event); });
    }

    void joinNow()
    {
        auto joined = test::followTask(engine->join(false, true));
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        ASSERT_FALSE(joined->error);
        events.clear();
    }

    template<typename T>
    T finish(QCoro::Task<T> task)
    {
        auto outcome = test::followTask(std::move(task));
        EXPECT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return *outcome->value;
    }

    void finish(QCoro::Task<void> task)
    {
        auto outcome = test::followTask(std::move(task));
        EXPECT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        if (outcome->error)
            std::rethrow_exception(outcome->error);
    }

    const CallTraceEntry* traced(const QString& message) const
    {
        const CallTraceEntry* found = nullptr;
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.message == message)
                found = &entry;
        }
        return found;
    }

    ScreenShareSource source() const
    {
        return ScreenShareSource{QStringLiteral("w7"), QStringLiteral("Notes"), false, std::nullopt};
    }

    test::FakeClock clock;
    ScriptedMediaClient client;
    std::unique_ptr<CallMediaEngine> engine;
    QStringList events;
};

TEST_F(ScreenShareEngineTest, SourcesAreAskedWithSmallThumbnailsAndAListingFailureReachesTheCaller)
{
    client.shareListing = {listed(QStringLiteral("w1"), false, QStringLiteral(" Notes ")),
                           listed(QStringLiteral("s1"), true, QString())};
    make();
    EXPECT_EQ(namesOf(finish(engine->screenShareSources())), (QStringList{"Screen 1", "Notes"}));
    EXPECT_EQ(client.listingThumbnails, (QList<QSize>{QSize(320, 180)}));

    client.failShareListing = true;
    EXPECT_THROW(finish(engine->screenShareSources()), std::runtime_error);
}

TEST_F(ScreenShareEngineTest, StartPublishesTheSourceWithTheShareSettingsAndReportsTheShare)
{
    make();
    EXPECT_FALSE(finish(engine->startScreenShare(source()))) << "nothing to publish on before the join";

    joinNow();
    EXPECT_TRUE(finish(engine->startScreenShare(source())));
    EXPECT_TRUE(engine->isScreenSharing());
    EXPECT_EQ(events, (QStringList{"screen_share_started"}));
    ASSERT_EQ(client.room()->screenSharePublishes.size(), 1);
    const auto& [capture, publish] = client.room()->screenSharePublishes[0];
    EXPECT_EQ(capture.sourceId, QStringLiteral("w7"));
    EXPECT_EQ(QSize(capture.width, capture.height), QSize(1920, 1080));
    EXPECT_EQ(capture.fps, 15);
    EXPECT_EQ(capture.maxFrameRate, 15);
    EXPECT_EQ(capture.maxBitrate, 2'500'000);
    EXPECT_FALSE(capture.captureAudio);
    EXPECT_EQ(publish.codec, QStringLiteral("VP9"));
    EXPECT_EQ(publish.fps, 15);
    EXPECT_EQ(publish.maxBitrate, 3'000'000);
    EXPECT_TRUE(publish.simulcast);
    EXPECT_EQ(publish.degradationPreference, QStringLiteral("maintain-resolution"));
    EXPECT_EQ(publish.backupCodec, QStringLiteral("VP8"));
    EXPECT_EQ(CallMediaEngine::screenShareCapture(std::nullopt).sourceId, std::nullopt);
}

TEST_F(ScreenShareEngineTest, AFailedStartAnswersFalseAndTracesTheError)
{
    make();
    joinNow();
    client.failScreenShare = true;
    EXPECT_FALSE(finish(engine->startScreenShare(source())));
    EXPECT_FALSE(engine->isScreenSharing());
    EXPECT_TRUE(events.isEmpty());
    const CallTraceEntry* entry = traced(QStringLiteral("screen share failed to start"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->level, TraceLevel::error);
    EXPECT_EQ(entry->errorCode, TraceErrorCode::media);
    EXPECT_EQ(entry->errorMessage, QStringLiteral("screen share refused"));
}

TEST_F(ScreenShareEngineTest, ADialogCancelledOnTheDesktopReachesTheCallerAndTracesNoError)
{
    make();
    joinNow();
    client.cancelScreenShare = true;
    EXPECT_THROW(finish(engine->startScreenShare(source())), MediaScreenShareCancelled);
    EXPECT_FALSE(engine->isScreenSharing());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(traced(QStringLiteral("screen share failed to start")), nullptr);
}

TEST_F(ScreenShareEngineTest, OnlyAShareEndedByTheSystemIsReportedAsEnded)
{
    make();
    joinNow();
    ASSERT_TRUE(finish(engine->startScreenShare(source())));
    events.clear();

    finish(engine->stopScreenShare());
    EXPECT_FALSE(engine->isScreenSharing());
    EXPECT_EQ(client.room()->screenShareStops, 1);
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    const CallTraceEntry* byUser = traced(QStringLiteral("screen share unpublished"));
    ASSERT_NE(byUser, nullptr);
    EXPECT_EQ(byUser->step, QStringLiteral("screen_share_unpublished"));
    EXPECT_EQ(byUser->fields["reason"], "user");

    ASSERT_TRUE(finish(engine->startScreenShare(source())));
    events.clear();
    client.room()->endScreenShareBySystem();
    EXPECT_EQ(events, (QStringList{"screen_share_ended"}));
    EXPECT_EQ(traced(QStringLiteral("screen share unpublished"))->fields["reason"], "not_requested_by_app");
}

TEST_F(ScreenShareEngineTest, ARemoteScreenShareIsReceivedAtItsHighestLayerWhileRemoteVideoIsOn)
{
    MediaRemoteParticipant ann;
    ann.identity = QStringLiteral("ann");
    ann.screenShareEnabled = true;
    ann.tracks = {MediaRemoteTrack{QStringLiteral("ann-cam"), MediaTrackSource::camera, true},
                  MediaRemoteTrack{QStringLiteral("ann-screen"), MediaTrackSource::screenShare, true}};
    client.participantsOnConnect = {ann};
    make();
    joinNow();
    MediaRoomEvent subscribed;
    subscribed.kind = MediaRoomEvent::Kind::trackSubscribed;
    subscribed.identity = QStringLiteral("ann");
    subscribed.source = MediaTrackSource::screenShare;
    client.room()->play(subscribed);
    ASSERT_TRUE(test::pumpUntil([&] { return !client.room()->highestQualityAsked.isEmpty(); }));
    EXPECT_EQ(client.room()->highestQualityAsked, QStringList{"ann/ann-screen"});
    ASSERT_TRUE(test::pumpUntil([&] { return client.room()->publicationsEnabled.contains("ann/ann-screen"); }));
    EXPECT_TRUE(client.room()->publicationsEnabled.value(QStringLiteral("ann/ann-screen")));

    finish(engine->setRemoteVideoEnabled(false));
    client.room()->publicationsEnabled.clear();
    client.room()->highestQualityAsked.clear();
    client.room()->play(subscribed);
    ASSERT_TRUE(test::pumpUntil([&] { return !client.room()->highestQualityAsked.isEmpty(); }));
    test::drainEvents();
    EXPECT_FALSE(client.room()->publicationsEnabled.value(QStringLiteral("ann/ann-screen"), false))
        << "remote video off: the share is not switched on";
}

struct PermissionCase
{
    const char* name;
    std::optional<bool> check; // none: the channel has no handler
    bool request;
    bool granted;
    bool asked;
};

TEST_F(ScreenShareEngineTest, PermissionAsksOnlyWhenTheCheckSaysNoAndTracesTheAnswer)
{
    const PermissionCase cases[] = {
        {"checked", true, false, true, false},
        {"asked and given", false, true, true, true},
        {"asked and refused", false, false, false, true},
        {"no host handler", std::nullopt, true, false, true},
    };
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CallTrace::instance().clear();
        HostChannels host;
        QStringList asked;
        if (c.check) {
            host.setHandler(QString::fromLatin1(CaptureEngineService::kChannel),
                            [&asked, c](QString method, Json) -> QCoro::Task<Json> {
                                asked << method;
                                co_return Json(method == QLatin1String("checkPermission") ? *c.check : c.request);
                            });
        }
        make(&host);
        EXPECT_EQ(finish(engine->requestScreenCapturePermission()), c.granted);
        if (c.check) {
            EXPECT_EQ(asked, c.asked ? QStringList({"checkPermission", "requestPermission"})
                                     : QStringList({"checkPermission"}));
        }
        const CallTraceEntry* entry = traced(c.granted ? QStringLiteral("screen recording permission granted")
                                                       : QStringLiteral("screen recording permission missing"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->step, QStringLiteral("screen_share_permission"));
        EXPECT_EQ(entry->fields["granted"], c.granted);
        EXPECT_EQ(entry->fields["asked"], c.asked);
    }
    make(nullptr);
    EXPECT_FALSE(finish(engine->requestScreenCapturePermission())) << "no host: no capture";
}

TEST(CaptureEngineService, OnlyAPlainTrueIsAYes)
{
    HostChannels host;
    Json answer;
    bool fail = false;
    host.setHandler(QString::fromLatin1(CaptureEngineService::kChannel), [&](QString, Json) -> QCoro::Task<Json> {
        if (fail)
            throw HostChannelError(QStringLiteral("denied"), QStringLiteral("no"));
        co_return answer;
    });
    CaptureEngineService capture(host);
    auto ask = [&] {
        auto outcome = test::followTask(capture.checkPermission());
        EXPECT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->error);
        return outcome->value.value_or(true);
    };
    answer = Json(true);
    EXPECT_TRUE(ask());
    for (const Json& other : {Json(1), Json("true"), Json(nullptr), Json{{"granted", true}}}) {
        answer = other;
        EXPECT_FALSE(ask()) << other.dump();
    }
    fail = true;
    EXPECT_FALSE(ask());
}

TEST(CallEffectsSupport, AHostWithoutTheChannelSupportsNeitherAndOnlyExactlyTrueCounts)
{
    HostChannels host;
    auto support = [&] {
        auto outcome = test::followTask(CallMediaEngine::effectsSupport(host));
        EXPECT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return *outcome->value;
    };
    CallEffectsSupport none = support();
    EXPECT_FALSE(none.noiseCancellation);
    EXPECT_FALSE(none.backgroundBlur);

    Json answer = Json{{"blur", true}, {"noiseSuppression", 1}};
    bool platformFailure = false;
    bool otherFailure = false;
    host.setHandler(QStringLiteral("tolvik/call_effects"), [&](QString method, Json) -> QCoro::Task<Json> {
        EXPECT_EQ(method, QStringLiteral("support"));
        if (platformFailure)
            throw HostChannelError(QStringLiteral("failed"), QStringLiteral("host failed"));
        if (otherFailure)
            throw std::logic_error("broken");
        co_return answer;
    });
    CallEffectsSupport some = support();
    EXPECT_TRUE(some.backgroundBlur);
    EXPECT_FALSE(some.noiseCancellation);

    platformFailure = true;
    EXPECT_FALSE(support().backgroundBlur);
    platformFailure = false;
    otherFailure = true;
    EXPECT_THROW(support(), std::logic_error);
}

TEST_F(ScreenShareEngineTest, TheJoinAsksTheHostForEffectsAndWithoutThemKeepsTheBuiltInSuppression)
{
    HostChannels host;
    make(&host);
    joinNow();
    EXPECT_FALSE(engine->effects().noiseCancellation);
    EXPECT_FALSE(engine->noiseCancellation()) << "no handler: the built-in suppression stays";
    ASSERT_FALSE(client.room()->microphoneCalls.isEmpty());
    EXPECT_TRUE(client.room()->microphoneCalls[0].second.noiseSuppression);

    int asked = 0;
    host.setHandler(QStringLiteral("tolvik/call_effects"), [&](QString, Json) -> QCoro::Task<Json> {
        ++asked;
        co_return Json{{"blur", true}, {"noiseSuppression", false}};
    });
    make(&host);
    joinNow();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(engine->effects().backgroundBlur);
    EXPECT_FALSE(engine->effects().noiseCancellation);
}

} // namespace
} // namespace tolvik
