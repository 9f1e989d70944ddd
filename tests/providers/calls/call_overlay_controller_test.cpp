#include "providers/calls/call_overlay_controller.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom overlayTestRoom(const QString& id)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Design");
    return room;
}

CallStart overlayTestCall(const QString& sessionId)
{
    CallStart call;
    call.room = overlayTestRoom(QStringLiteral("room-1"));
    call.sessionId = sessionId;
    return call;
}

struct OverlayCounts
{
    int changed = 0;
    QList<CallOverlayState> heard;
};

std::function<void()> countOverlay(CallOverlayController& controller, OverlayCounts& counts)
{
    QObject::connect(&controller, &CallOverlayController::changed, &controller, [&counts] { ++counts.changed; });
    return controller.addOverlayListener([&counts](CallOverlayState state) { counts.heard.append(state); });
}

TEST(CallOverlayController, StatesMoveOnlyWhereTheyApplyAndTellOncePerChange)
{
    CallOverlayController controller;
    OverlayCounts counts;
    auto stop = countOverlay(controller, counts);

    controller.minimize(); // none: nothing
    controller.restore();
    EXPECT_EQ(counts.changed, 0);
    EXPECT_TRUE(counts.heard.isEmpty());

    controller.show(overlayTestCall(QStringLiteral("call-a")));
    controller.restore(); // already full screen: nothing
    EXPECT_EQ(counts.changed, 1);
    controller.minimize();
    EXPECT_EQ(controller.state(), CallOverlayState::minimized);
    controller.restoreMinimized();
    EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);
    EXPECT_EQ(counts.heard,
              (QList<CallOverlayState>{CallOverlayState::fullScreen, CallOverlayState::minimized,
                                       CallOverlayState::fullScreen}));

    // A new call while another is minimised comes up in full screen with its own identity.
    controller.minimize();
    controller.show(overlayTestCall(QStringLiteral("call-b")));
    EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);
    EXPECT_EQ(controller.call()->sessionId, QStringLiteral("call-b"));
    stop();
}

TEST(CallOverlayController, EndCallForgetsTheCallAndThePill)
{
    int resets = 0;
    CallOverlayPorts ports;
    ports.resetCallScreenFlag = [&resets] { ++resets; };
    CallOverlayController controller(ports);
    CallStart outgoing = overlayTestCall(QString());
    outgoing.isOutgoingCall = true;
    controller.show(outgoing);
    controller.update({.chatName = QStringLiteral("Design"), .callDuration = QStringLiteral("12:04"),
                       .participantCount = 3});
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("12:04"));

    controller.endCall();
    controller.endCall(); // repeated: harmless
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_FALSE(controller.call().has_value());
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("00:00"));
    EXPECT_FALSE(controller.pill().chatName.has_value());
    EXPECT_FALSE(controller.hostsCall(QStringLiteral("call-a")));
    EXPECT_FALSE(controller.hostsCall(QString()));
}

TEST(CallOverlayController, UpdateAlwaysTellsAndKeepsWhatItIsNotGiven)
{
    CallOverlayController controller;
    controller.show(overlayTestCall(QStringLiteral("call-a")));
    OverlayCounts counts;
    auto stop = countOverlay(controller, counts);
    controller.update({.chatName = QStringLiteral("Design")});
    controller.update({}); // nothing changed, still told
    controller.update({.participantCount = 2});
    EXPECT_EQ(counts.changed, 3);
    EXPECT_EQ(controller.pill().chatName, QStringLiteral("Design"));
    EXPECT_EQ(controller.pill().participantCount, 2);
    stop();
}

TEST(CallOverlayController, HostsAndMinimisedReadsFollowTheHeldId)
{
    struct Case
    {
        QString held;
        bool minimise;
        QString asked;
        bool hosts;
        std::optional<QString> minimisedId;
        bool holdsListed;
    };
    const QList<Case> cases{
        {QStringLiteral("call-a"), false, QStringLiteral("call-a"), true, std::nullopt, false},
        {QStringLiteral("call-a"), false, QStringLiteral("call-b"), false, std::nullopt, false},
        {QStringLiteral("call-a"), true, QStringLiteral("call-a"), true, QStringLiteral("call-a"), true},
        // A call being placed (empty id) may turn out to be any id, but is never "the" minimised one.
        {QString(), false, QStringLiteral("anything"), true, std::nullopt, false},
        {QString(), true, QStringLiteral("anything"), true, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.toStdString() + (c.minimise ? " minimised" : " full screen"));
        CallOverlayController controller;
        controller.show(overlayTestCall(c.held));
        if (c.minimise)
            controller.minimize();
        EXPECT_EQ(controller.hostsCall(c.asked), c.hosts);
        EXPECT_EQ(controller.minimizedSessionId(), c.minimisedId);
        EXPECT_EQ(controller.holdsMinimized({QStringLiteral("call-a"), QString()}), c.holdsListed);
    }
}

TEST(CallOverlayController, InstallsItselfAsTheCallSurfacesWhileItLives)
{
    {
        CallOverlayController controller;
        EXPECT_EQ(CallSurfaces::installed(), &controller);
        test::waitForTask(controller.startCall(overlayTestCall(QStringLiteral("call-a"))));
        EXPECT_EQ(CallSurfaces::installed()->overlayState(), CallOverlayState::fullScreen);
    }
    EXPECT_EQ(CallSurfaces::installed(), nullptr);
}

QCoro::Task<std::optional<ChatRoom>> overlayRoomAnswer(int& asked)
{
    ++asked;
    co_return overlayTestRoom(QStringLiteral("room-9"));
}

TEST(CallOverlayController, JoiningALiveCallOpensOnlyWhatTheBackendFound)
{
    struct Case
    {
        std::optional<Json> answer;
        LiveCallJoin result;
        bool roomAsked;
    };
    const QList<Case> cases{
        {std::nullopt, LiveCallJoin::failed, false},
        {Json{{"success", false}, {"error", "not_found"}}, LiveCallJoin::notFound, false},
        {Json{{"success", true},
              {"call_type", "video"},
              {"media", {{"url", "wss://m"}, {"room", "r"}, {"token", "t"}, {"identity", "u1"}}}},
         LiveCallJoin::opened, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer->dump() : "no answer");
        CallOverlayPorts ports;
        QStringList joined;
        ports.joinCall = [&joined, answer = c.answer](QString id) -> QCoro::Task<std::optional<Json>> {
            joined.append(id);
            co_return answer;
        };
        CallOverlayController controller(ports);
        int asked = 0;
        const LiveCallJoin result = test::waitForTask(controller.joinLive(
            QStringLiteral("call-7"), [&asked] { return overlayRoomAnswer(asked); }));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(joined, QStringList{QStringLiteral("call-7")});
        EXPECT_EQ(asked > 0, c.roomAsked);
        if (c.result == LiveCallJoin::opened) {
            ASSERT_TRUE(controller.call().has_value());
            EXPECT_TRUE(controller.call()->video);
            EXPECT_EQ(controller.call()->room.id, QStringLiteral("room-9"));
            EXPECT_EQ(controller.call()->mediaCredentials["token"], "t");
        } else {
            EXPECT_EQ(controller.state(), CallOverlayState::none);
        }
    }
}

TEST(CallOverlayController, CallRoomByIdPrefersTheListAndTurnsFailuresIntoNone)
{
    int reads = 0;
    auto failing = [&reads](QString) -> QCoro::Task<std::optional<Json>> {
        ++reads;
        throw std::runtime_error("offline");
        co_return std::nullopt;
    };
    const QList<ChatRoom> rooms{overlayTestRoom(QStringLiteral("room-1"))};
    EXPECT_FALSE(test::waitForTask(CallOverlayController::callRoomById(rooms, QString(), failing)).has_value());
    EXPECT_EQ(reads, 0);
    const std::optional<ChatRoom> listed =
        test::waitForTask(CallOverlayController::callRoomById(rooms, QStringLiteral("room-1"), failing));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->id, QStringLiteral("room-1"));
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(
        test::waitForTask(CallOverlayController::callRoomById(rooms, QStringLiteral("room-2"), failing)).has_value());
    EXPECT_EQ(reads, 1);
}

TEST(CallOverlayController, TheBubblesCameraKeepsTheRegistrysAnswerAndNothingWithoutAnEngine)
{
    std::optional<bool> answer;
    QStringList asked;
    CallOverlayPorts ports;
    ports.toggleVideo = [&](QString sessionId) -> QCoro::Task<std::optional<bool>> {
        asked.append(sessionId);
        co_return answer;
    };
    CallOverlayController controller(ports);
    OverlayCounts counts;
    const auto stop = countOverlay(controller, counts);

    // No call, or one still being placed: nobody is asked.
    test::waitForTask(controller.toggleVideoFromBubble());
    controller.show(overlayTestCall(QString()));
    test::waitForTask(controller.toggleVideoFromBubble());
    EXPECT_TRUE(asked.isEmpty());

    controller.show(overlayTestCall(QStringLiteral("call_1")));
    const int before = counts.changed;
    // A voice call whose engine is gone: the registry has no answer and the flag stays.
    test::waitForTask(controller.toggleVideoFromBubble());
    EXPECT_EQ(asked, QStringList{QStringLiteral("call_1")});
    EXPECT_TRUE(controller.pill().localVideoOff);
    EXPECT_EQ(counts.changed, before);

    answer = false;
    test::waitForTask(controller.toggleVideoFromBubble());
    EXPECT_FALSE(controller.pill().localVideoOff);
    EXPECT_EQ(counts.changed, before + 1);
    stop();
}

TEST(CallOverlayController, OpeningTheMinimisedCallRestoresItAndAnotherCallReplacesIt)
{
    CallOverlayController controller;
    controller.show(overlayTestCall(QStringLiteral("call_1")));
    controller.minimize();
    CallPillUpdate clock;
    clock.callDuration = QStringLiteral("01:00");
    controller.update(std::move(clock));
    controller.openCallSurface(overlayTestCall(QStringLiteral("call_1")));
    EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);
    EXPECT_EQ(controller.pill().callDuration, QStringLiteral("01:00")); // the same call, kept

    controller.minimize();
    controller.restoreMinimized();
    EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);

    controller.minimize();
    controller.openCallSurface(overlayTestCall(QStringLiteral("call_2")));
    EXPECT_EQ(controller.state(), CallOverlayState::fullScreen);
    EXPECT_EQ(controller.call()->sessionId, QStringLiteral("call_2"));
}

} // namespace
} // namespace tolvik
