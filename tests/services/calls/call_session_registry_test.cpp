#include "services/calls/call_session_registry.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <map>

namespace tolvik {
namespace {

// An engine whose peers and events the test plays.
class PlayedPeers final : public CallMediaPeers
{
public:
    QList<CallMediaPeerView> peers() const override { return now; }
    std::function<void()> followPeers(std::function<void(const CallPeerEvent&)> sink) override
    {
        const int id = next++;
        sinks[id] = std::move(sink);
        return [this, id] { sinks.erase(id); };
    }
    bool isDisconnected() const override { return false; }
    QCoro::Task<bool> setCameraOn(bool on) override
    {
        cameraAsks.append(on);
        co_return cameraConfirms;
    }
    void play(CallPeerEvent::Kind kind, CallMediaPeerView peer)
    {
        const auto copy = sinks;
        for (const auto& [id, sink] : copy)
            sink(CallPeerEvent{kind, peer});
    }

    QList<CallMediaPeerView> now;
    QList<bool> cameraAsks;
    bool cameraConfirms = true;
    std::map<int, std::function<void(const CallPeerEvent&)>> sinks;
    int next = 0;
};

class RecordingAudio final : public CallHeldAudio
{
public:
    void setHeld(bool value) override { held = value; }
    QCoro::Task<void> applyMix(CallMediaPeers&, QList<std::pair<QString, std::optional<QString>>> peers) override
    {
        applied.append(peers);
        co_return;
    }
    std::optional<bool> held;
    QList<QList<std::pair<QString, std::optional<QString>>>> applied;
};

CallMediaPeerView peer(const char* identity, const char* name = nullptr, bool camera = false)
{
    CallMediaPeerView view;
    view.identity = QLatin1String(identity);
    if (name)
        view.name = QLatin1String(name);
    view.media.micOn = true;
    view.media.cameraOn = camera;
    return view;
}

TEST(CallSessionRegistry, EmptinessIsToldOnceEachWay)
{
    test::FakeClock clock;
    QList<bool> told;
    QList<bool> heard;
    CallSessionRegistry registry(clock, [&](bool active) { told.append(active); });
    std::function<void()> stop = registry.sessions().addEmptinessListener([&](bool active) { heard.append(active); });
    registry.sessions().add(QStringLiteral("a"));
    registry.sessions().add(QStringLiteral("a"));
    registry.sessions().add(QStringLiteral("b"));
    EXPECT_EQ(told, QList<bool>{true});
    registry.sessions().remove(QStringLiteral("a"));
    registry.sessions().remove(QStringLiteral("nope"));
    EXPECT_EQ(told, QList<bool>{true});
    registry.clearSession(QStringLiteral("b"));
    EXPECT_EQ(told, (QList<bool>{true, false}));
    EXPECT_EQ(heard, told) << "a listener hears what the constructor's callback hears";
    stop();
    registry.sessions().add(QStringLiteral("c"));
    EXPECT_EQ(heard, (QList<bool>{true, false}));
    EXPECT_EQ(told.size(), 3);
}

TEST(CallSessionRegistry, UnknownSessionsReadTheirDefaults)
{
    test::FakeClock clock;
    CallSessionRegistry registry(clock);
    const QString unknown = QStringLiteral("never");
    EXPECT_TRUE(registry.getRemoteParticipants(unknown).isEmpty());
    EXPECT_FALSE(registry.getMuteState(unknown));
    EXPECT_FALSE(registry.isCameraOn(unknown)) << "an absent camera state does not count as on";
    EXPECT_EQ(registry.getCallDuration(unknown), QStringLiteral("00:00"));
    EXPECT_FALSE(registry.engine(unknown));
    EXPECT_FALSE(registry.room(unknown));
    EXPECT_EQ(registry.participantCount(unknown), 0);
    test::waitForTask(registry.setAudioHeld(unknown, true));

    registry.setVideoState(QStringLiteral("s"), false);
    EXPECT_TRUE(registry.isCameraOn(QStringLiteral("s")));
    registry.setStartTime(QStringLiteral("s"), clock.now());
    clock.advanceMs(65000);
    EXPECT_EQ(registry.getCallDuration(QStringLiteral("s")), QStringLiteral("01:05"));
    clock.advanceMs(3600000);
    EXPECT_EQ(registry.getCallDuration(QStringLiteral("s")), QStringLiteral("1:01:05"));
    registry.clearSession(QStringLiteral("s"));
    EXPECT_FALSE(registry.startTime(QStringLiteral("s")));
    EXPECT_FALSE(registry.isCameraOn(QStringLiteral("s")));
}

TEST(CallSessionRegistry, FollowingMediaTwiceKeepsOneFollowerAndPeerEventsReachTheTiles)
{
    test::FakeClock clock;
    CallSessionRegistry registry(clock);
    auto engine = std::make_shared<PlayedPeers>();
    engine->now = {peer("u1", "Una"), peer("guest:g1")};
    QStringList refreshed;
    registry.setRemotesChanged([&](const QString& id) { refreshed.append(id); });

    registry.followMedia(QStringLiteral("s"), engine);
    registry.followMedia(QStringLiteral("s"), engine);
    EXPECT_EQ(engine->sinks.size(), 1u);
    CallTiles tiles = registry.getRemoteParticipants(QStringLiteral("s"));
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0].displayName, QStringLiteral("Una"));
    EXPECT_EQ(tiles[0].userId, std::optional<QString>(QStringLiteral("u1")));
    EXPECT_EQ(tiles[1].displayName, QStringLiteral("Participant"));
    EXPECT_FALSE(tiles[1].userId) << "a guest has no user id";

    engine->play(CallPeerEvent::Kind::changed, peer("u1", "Ignored", true));
    tiles = registry.getRemoteParticipants(QStringLiteral("s"));
    EXPECT_FALSE(tiles[0].isVideoMuted);
    EXPECT_EQ(tiles[0].displayName, QStringLiteral("Una")) << "a known tile keeps its name";
    engine->play(CallPeerEvent::Kind::left, peer("guest:g1"));
    EXPECT_EQ(registry.getRemoteParticipants(QStringLiteral("s")).size(), 1) << "no page is open";
    engine->play(CallPeerEvent::Kind::other, peer("x"));
    EXPECT_EQ(refreshed, (QStringList{QStringLiteral("s"), QStringLiteral("s")}));

    registry.removeRemoteParticipants(QStringLiteral("s"));
    engine->play(CallPeerEvent::Kind::joined, peer("u2", "Two"));
    EXPECT_EQ(registry.getRemoteParticipants(QStringLiteral("s")).size(), 1) << "a removed map starts again";

    registry.clearSession(QStringLiteral("s"));
    EXPECT_TRUE(engine->sinks.empty());
    EXPECT_FALSE(registry.isFollowed(QStringLiteral("s")));
}

TEST(CallSessionRegistry, HoldingTheAudioNeedsAControllerAndAppliesOnlyWithAnEngine)
{
    test::FakeClock clock;
    CallSessionRegistry registry(clock);
    auto audio = std::make_shared<RecordingAudio>();
    registry.setAudioController(QStringLiteral("s"), audio);
    test::waitForTask(registry.setAudioHeld(QStringLiteral("s"), true));
    EXPECT_EQ(audio->held, std::optional<bool>(true));
    EXPECT_TRUE(audio->applied.isEmpty());

    auto engine = std::make_shared<PlayedPeers>();
    registry.setEngine(QStringLiteral("s"), engine);
    registry.setRemoteParticipants(QStringLiteral("s"),
                                   {CallSessionRegistry::mirrorPeer(std::nullopt, peer("u1")),
                                    CallSessionRegistry::mirrorPeer(std::nullopt, peer("guest:x"))});
    test::waitForTask(registry.setAudioHeld(QStringLiteral("s"), false));
    EXPECT_EQ(audio->held, std::optional<bool>(false));
    ASSERT_EQ(audio->applied.size(), 1);
    const QList<std::pair<QString, std::optional<QString>>> expected
        = {{QStringLiteral("u1"), QStringLiteral("u1")}, {QStringLiteral("guest:x"), std::nullopt}};
    EXPECT_EQ(audio->applied[0], expected);
}

// The pill's camera button: on from off or unknown (off again when the engine did not confirm),
// off from on; the answer is the call's video state from then on.
TEST(CallSessionRegistry, TheBubblesCameraToggleAsksTheEngineAndKeepsItsAnswer)
{
    struct Case
    {
        const char* name;
        std::optional<bool> savedOff;
        bool confirms;
        bool askedOn;
        bool nowOff;
    };
    const Case cases[] = {
        {"unknown, confirmed", std::nullopt, true, true, false},
        {"unknown, refused", std::nullopt, false, true, true},
        {"off, confirmed", true, true, true, false},
        {"on", false, true, false, true},
    };
    for (const Case& c : cases) {
        test::FakeClock clock;
        CallSessionRegistry registry(clock);
        auto engine = std::make_shared<PlayedPeers>();
        engine->cameraConfirms = c.confirms;
        registry.setEngine(QStringLiteral("s1"), engine);
        if (c.savedOff)
            registry.setVideoState(QStringLiteral("s1"), *c.savedOff);
        EXPECT_EQ(test::waitForTask(registry.toggleVideoFromBubble(QStringLiteral("s1"))), std::optional<bool>(c.nowOff))
            << c.name;
        EXPECT_EQ(engine->cameraAsks, QList<bool>{c.askedOn}) << c.name;
        EXPECT_EQ(registry.videoState(QStringLiteral("s1")), std::optional<bool>(c.nowOff)) << c.name;
    }
    test::FakeClock clock;
    CallSessionRegistry registry(clock);
    EXPECT_EQ(test::waitForTask(registry.toggleVideoFromBubble(QStringLiteral("none"))), std::nullopt);
    EXPECT_EQ(registry.videoState(QStringLiteral("none")), std::nullopt);
}

// One pill ticker per call, each second while the call is active; it goes once the call does.
TEST(CallSessionRegistry, ThePillTickerTicksWhileTheCallIsActiveAndIsReplacedNotDoubled)
{
    test::FakeClock clock;
    CallSessionRegistry registry(clock);
    registry.sessions().add(QStringLiteral("s1"));
    int first = 0;
    int second = 0;
    registry.startPillTicker(QStringLiteral("s1"), clock, [&first] { ++first; });
    clock.advanceMs(2000);
    EXPECT_EQ(first, 2);
    registry.startPillTicker(QStringLiteral("s1"), clock, [&second] { ++second; });
    clock.advanceMs(3000);
    EXPECT_EQ(first, 2) << "the earlier ticker was replaced";
    EXPECT_EQ(second, 3);

    registry.sessions().remove(QStringLiteral("s1"));
    clock.advanceMs(1000);
    EXPECT_FALSE(registry.hasPillTicker(QStringLiteral("s1")));
    clock.advanceMs(3000);
    EXPECT_EQ(second, 3);

    // Clearing the call stops its ticker too.
    registry.sessions().add(QStringLiteral("s2"));
    registry.startPillTicker(QStringLiteral("s2"), clock, [&first] { ++first; });
    registry.clearSession(QStringLiteral("s2"));
    clock.advanceMs(2000);
    EXPECT_EQ(first, 2);
}

} // namespace
} // namespace tolvik
