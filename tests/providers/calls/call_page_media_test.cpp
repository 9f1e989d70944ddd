#include "providers/calls/call_page/call_page_ports.h"

#include "core/calls/call_id.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kJoinFallback = QStringLiteral("Couldn't connect to the call. Check your connection and try again.");

CallMediaCredentials mediaOf(const char* token)
{
    return CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("room-1"),
                                QString::fromLatin1(token), QStringLiteral("me")};
}

// A page whose media joins for real over a scripted client.
struct MediaPage
{
    // The registry goes first: the engines it keeps use the client and the clock to the end.
    test::FakeClock clock;
    ScriptedMediaClient client;
    CallSessionRegistry registry{clock};
    bool clientPresent = true;
    std::optional<CallMediaCredentials> asked = mediaOf("asked");
    QStringList credentialReads;
    QStringList confirmed;
    QStringList left;
    QStringList joinedIds;
    int surfaceClosed = 0;
    std::optional<std::optional<QString>> created; // none: no creation port
    int creations = 0;

    CallMediaJoinSteps steps(bool camera = false)
    {
        CallMediaJoinSteps s;
        s.credentials = [this](QString id) -> QCoro::Task<std::optional<CallMediaCredentials>> {
            credentialReads.append(id);
            co_return asked;
        };
        s.client = [this]() -> CallMediaClient* { return clientPresent ? &client : nullptr; };
        s.scheduler = &clock;
        s.clock = &clock;
        s.publishCamera = camera;
        s.confirmJoined = [this](QString id) { confirmed.append(id); };
        return s;
    }

    CallPageDeps deps()
    {
        CallPageDeps d{clock, clock, registry};
        d.userId = QStringLiteral("user-me");
        d.joinMedia = [this](QString id) {
            joinedIds.append(id);
            return joinCallMedia(steps(), std::move(id));
        };
        d.leaveCall = [this](QString id) -> QCoro::Task<void> {
            left.append(id);
            co_return;
        };
        d.closeSurface = [this] { ++surfaceClosed; };
        if (created) {
            d.createSession = [this]() -> QCoro::Task<std::optional<QString>> {
                ++creations;
                co_return *created;
            };
        }
        return d;
    }

    static CallPageArgs answered(const QString& id)
    {
        CallPageArgs args;
        args.callId = id;
        args.chatRoom.id = QStringLiteral("room-1");
        args.media = mediaOf("given");
        return args;
    }
};

TEST(CallMediaJoin, JoinsOverTheClientOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        bool client;
        bool given;
        bool asked;
        bool joined;
        const char* token; // the token the room was connected with
    };
    const Case cases[] = {
        {"given credentials", true, true, true, true, "given"},
        {"asked credentials", true, false, true, true, "asked"},
        {"no credentials", true, false, false, false, nullptr},
        {"no media client", false, true, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPage page;
        page.clientPresent = c.client;
        if (!c.asked)
            page.asked.reset();
        CallMediaJoinSteps steps = page.steps();
        if (c.given)
            steps.given = mediaOf("given");
        auto joined = test::followTask(joinCallMedia(steps, QStringLiteral("call_1")));
        ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
        ASSERT_TRUE(joined->value);
        const CallMediaJoinResult& result = *joined->value;
        EXPECT_EQ(result.joined, c.joined);
        EXPECT_EQ(static_cast<bool>(result.engine), c.joined);
        if (c.joined) {
            ASSERT_EQ(page.client.connects.size(), 1);
            EXPECT_EQ(page.client.connects.first().second, QString::fromLatin1(c.token));
            EXPECT_EQ(page.confirmed, QStringList{QStringLiteral("call_1")});
            EXPECT_TRUE(result.failure.isEmpty());
        } else {
            EXPECT_TRUE(page.client.connects.isEmpty());
            EXPECT_TRUE(page.confirmed.isEmpty());
            EXPECT_EQ(result.failure, kJoinFallback);
            EXPECT_EQ(result.dialogMessage, kJoinFallback);
        }
    }
}

TEST(CallMediaJoin, TheEnginesRefusalIsTheFailureText)
{
    MediaPage page;
    QList<MediaConnectError> refusals;
    for (int i = 0; i < CallMediaEngine::kJoinAttempts; ++i)
        refusals.append(MediaConnectError("not allowed", 0, true));
    page.client.failNextConnects(refusals);
    CallMediaJoinSteps steps = page.steps();
    steps.given = mediaOf("given");
    auto joined = test::followTask(joinCallMedia(steps, QStringLiteral("call_1")));
    for (int i = 0; i < CallMediaEngine::kJoinAttempts && !joined->done; ++i) {
        test::drainEvents();
        page.clock.advanceMs(5000);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return joined->done; }));
    ASSERT_TRUE(joined->value);
    EXPECT_FALSE(joined->value->joined);
    EXPECT_EQ(joined->value->failure, QStringLiteral("This call would not let you in. Please try joining again."));
    EXPECT_TRUE(page.confirmed.isEmpty());
}

TEST(CallPageMedia, MuteAndCameraReachTheEngineAndARefusalPutsTheFlagBack)
{
    MediaPage script;
    CallPageState page(MediaPage::answered(QStringLiteral("call_1")), script.deps());
    page.start();
    script.clock.advanceMs(0); // after the first frame
    ASSERT_TRUE(test::pumpUntil([&] { return page.record().joined; }));
    ScriptedMediaRoom* room = script.client.room();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->microphoneEnabled);

    page.toggleMute();
    EXPECT_TRUE(page.record().muted);
    EXPECT_TRUE(script.registry.getMuteState(QStringLiteral("call_1")));
    ASSERT_TRUE(test::pumpUntil([&] { return !room->microphoneEnabled; }));
    page.toggleMute();
    ASSERT_TRUE(test::pumpUntil([&] { return room->microphoneEnabled; }));
    EXPECT_FALSE(page.record().muted);

    // A camera the room cannot start shows off again; the registry keeps the truth.
    script.client.failCamera = true;
    page.toggleCamera();
    ASSERT_TRUE(test::pumpUntil([&] { return page.record().videoOff; }));
    EXPECT_EQ(script.registry.videoState(QStringLiteral("call_1")), std::optional<bool>(true));
    script.client.failCamera = false;
    page.toggleCamera();
    ASSERT_TRUE(test::pumpUntil([&] { return room->cameraEnabled; }));
    EXPECT_FALSE(page.record().videoOff);
}

TEST(CallPageMedia, LeavingLeavesTheRoomTellsTheBackendAndClearsTheRegistry)
{
    MediaPage script;
    CallPageState page(MediaPage::answered(QStringLiteral("call_1")), script.deps());
    page.start();
    script.clock.advanceMs(0); // after the first frame
    ASSERT_TRUE(test::pumpUntil([&] { return page.record().joined; }));
    ASSERT_TRUE(script.registry.sessions().contains(QStringLiteral("call_1")));
    ScriptedMediaRoom* room = script.client.room();
    ASSERT_NE(room, nullptr);

    page.leave();
    EXPECT_EQ(page.phase(), CallPagePhase::ended);
    EXPECT_EQ(script.surfaceClosed, 1);
    EXPECT_EQ(script.left, QStringList{CallId::canonical(QStringLiteral("call_1"))});
    EXPECT_FALSE(script.registry.sessions().contains(QStringLiteral("call_1")));
    EXPECT_EQ(script.registry.engine(QStringLiteral("call_1")), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return script.client.liveRooms() == 0; }));

    page.leave();
    EXPECT_EQ(script.left.size(), 1);
    EXPECT_EQ(script.surfaceClosed, 1);
}

TEST(CallPageMedia, AnOutgoingPageJoinsTheSessionItCreatedAndLeavesWhenCreationFails)
{
    CallPageArgs outgoing;
    outgoing.chatRoom.id = QStringLiteral("room-1");
    outgoing.isOutgoingCall = true;
    {
        MediaPage script;
        script.created = std::optional<QString>(QStringLiteral("call_new"));
        CallPageState page(outgoing, script.deps());
        page.start();
        EXPECT_EQ(page.phase(), CallPagePhase::ringing);
        script.clock.advanceMs(0);
        ASSERT_TRUE(test::pumpUntil([&] { return page.record().joined; }));
        EXPECT_EQ(script.creations, 1);
        EXPECT_EQ(page.record().sessionId, QStringLiteral("call_new"));
        EXPECT_EQ(script.joinedIds, QStringList{CallId::canonical(QStringLiteral("call_new"))});
        EXPECT_EQ(page.phase(), CallPagePhase::ringing); // still ringing the callee
    }
    {
        MediaPage script;
        script.created = std::optional<QString>();
        CallPageState page(outgoing, script.deps());
        page.start();
        script.clock.advanceMs(0);
        ASSERT_TRUE(test::pumpUntil([&] { return page.phase() == CallPagePhase::ended; }));
        EXPECT_EQ(script.surfaceClosed, 1);
        EXPECT_TRUE(script.joinedIds.isEmpty());
        EXPECT_TRUE(script.left.isEmpty()); // no call to leave
    }
    {
        // Nothing can create it: the ring gives up, the page ends and never joins an empty id.
        MediaPage script;
        CallPageState page(outgoing, script.deps());
        page.start();
        test::drainEvents();
        script.clock.advanceMs(1000);
        test::drainEvents();
        EXPECT_TRUE(script.joinedIds.isEmpty());
        EXPECT_EQ(page.phase(), CallPagePhase::ended);
        // The ring's give-up ends the overlay after the leave did (a headless page stays, so twice).
        EXPECT_GE(script.surfaceClosed, 1);
    }
}

} // namespace
} // namespace tolvik
