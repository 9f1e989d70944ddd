#include "screens/incoming_call/ring_window_call_kit.h"
#include "widgets/calls/call_controls.h"

#include "providers/calls/account_calls.h"
#include "providers/calls/incoming_calls.h"
#include "providers/notifications/call_system_actions.h"
#include "screens/incoming_call/ring_surfaces.h"
#include "services/calls/call_ring_manager.h"
#include "services/calls/call_trace.h"
#include "services/calls/supabase_call_service.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "widgets/calls/call_ring_window.h"
#include "widgets/calls/incoming_call_views.h"

#include "support/fakes/fake_call_engine.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_desktop_notifications.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class RingWindowCallKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        prefs.clear();
    }
    void TearDown() override
    {
        prefs.clear();
        CallTrace::instance().clear();
    }

    RingWindowCallKit::Ports ports()
    {
        RingWindowCallKit::Ports made{clock, clock, prefs, &notifications, {}, {}, {}, {}};
        made.noteRingShown = [this](QString key) { log.append(QStringLiteral("noted:") + key); };
        made.onAction = [this](Json action) {
            log.append(QString::fromStdString(action.value("action", std::string())) + u':'
                       + QString::fromStdString(action.value("session_id", std::string())) + u':'
                       + QString::fromStdString(action.value("call_type", std::string())));
        };
        return made;
    }

    void ring(RingWindowCallKit& kit, const QString& key, bool video = false)
    {
        test::waitForTask(kit.showIncomingCall(QString(), QStringLiteral("Standup"), QStringLiteral("Ada"),
                                               Json{{"session_id", key.toStdString()}, {"caller_id", "ada"}}, video,
                                               key, QStringLiteral("Acme")));
    }

    test::FakeClock clock;
    Preferences& prefs = Preferences::instance();
    test::FakeDesktopNotifications notifications;
    QStringList log;
};

TEST_F(RingWindowCallKitTest, ARingShowsTheWindowAndOneBannerThatAnswerTheSameWay)
{
    RingWindowCallKit kit(ports());
    ring(kit, QStringLiteral("CALL_Ab"), true);
    ASSERT_NE(kit.window(), nullptr);
    EXPECT_TRUE(kit.window()->isVisible());
    EXPECT_TRUE(kit.window()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(kit.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(kit.window()->ring().displayName, QStringLiteral("[Acme] Ada • Standup"));
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_EQ(notifications.shown[0].category, QStringLiteral("call.incoming"));
    EXPECT_EQ(notifications.shown[0].title, QStringLiteral("Incoming Call"));
    EXPECT_EQ(notifications.shown[0].body, QStringLiteral("[Acme] Ada • Standup"));
    EXPECT_EQ(log, QStringList{QStringLiteral("noted:CALL_Ab")});
    EXPECT_TRUE(CallShownRegistry::wasRecentlyShown(prefs, QStringLiteral("ab"), clock.now().millis()));

    // Another notification is not ours.
    DesktopNotificationResponse other;
    other.payload = QStringLiteral("chat:r1:m1:t1:u1");
    EXPECT_FALSE(kit.handleNotificationResponse(other));

    DesktopNotificationResponse accept;
    accept.id = notifications.shown[0].id;
    accept.actionId = QStringLiteral("accept");
    accept.payload = notifications.shown[0].payload;
    EXPECT_TRUE(kit.handleNotificationResponse(accept));
    EXPECT_TRUE(kit.handleNotificationResponse(accept)) << "ours, but the ring is gone";
    EXPECT_EQ(log.mid(1), QStringList{QStringLiteral("answer:CALL_Ab:video")});
    EXPECT_FALSE(kit.window()->isVisible());
    test::drainEvents();
    EXPECT_EQ(notifications.cancelled, QList<int>{RingWindowCallKit::notificationIdFor(QStringLiteral("ab"))});
}

TEST_F(RingWindowCallKitTest, HidingARingTakesItDownUnderEveryFormOfItsId)
{
    RingWindowCallKit kit(ports());
    ring(kit, QStringLiteral("ab"));
    test::waitForTask(kit.dismissLocally(QStringLiteral("zz")));
    EXPECT_TRUE(kit.window()->isVisible()) << "another call's dismissal leaves it";
    test::waitForTask(kit.dismissLocally(QStringLiteral("CALL_Ab")));
    EXPECT_FALSE(kit.window()->isVisible());
    EXPECT_FALSE(kit.ringingKey());

    // The window's own decline goes as the ring layer's end; after 45 s a ring goes by itself.
    ring(kit, QStringLiteral("cd"));
    kit.window()->findChild<CallRoundButton*>(QStringLiteral("callRingWindow.decline"))->click();
    EXPECT_EQ(log.last(), QStringLiteral("end:cd:"));
    ring(kit, QStringLiteral("ef"));
    clock.advanceMs(44'999);
    EXPECT_TRUE(kit.window()->isVisible());
    clock.advanceMs(1);
    EXPECT_FALSE(kit.window()->isVisible());
    EXPECT_FALSE(log.last().startsWith(u"answer")) << "a time-out answers nothing";
}

TEST_F(RingWindowCallKitTest, ChannelEventsAndMuteMarks)
{
    RingWindowCallKit kit(ports());
    EXPECT_TRUE(kit.handleChannelEvent(QStringLiteral("callKitAudioActivated"), Json::object()));
    EXPECT_TRUE(kit.handleChannelEvent(QStringLiteral("callKitVideoRequested"), Json{{"uuid", "CALL_X"}}));
    EXPECT_FALSE(kit.handleChannelEvent(QStringLiteral("somethingElse"), Json::object()));
    test::waitForTask(kit.applyCallKitMute(QStringLiteral("CALL_X"), true));
    EXPECT_EQ(kit.muteMark(QStringLiteral("x")), true);
    test::waitForTask(kit.dismissLocally(QStringLiteral("x")));
    EXPECT_FALSE(kit.muteMark(QStringLiteral("x")));
}

TEST(CallPagesNavigator, OneConnectingViewAtATimeAndACallWithoutARoomGetsADirectOne)
{
    QWidget window;
    window.resize(800, 600);
    QStringList abandoned;
    test::FakeClock clock;
    CallPagesNavigator navigator({clock, [&]() -> QWidget* { return &window; },
                                  [&](QString id) { abandoned.append(id); }});
    EXPECT_TRUE(navigator.showConnecting(false, std::nullopt, QStringLiteral("ada"), QStringLiteral("Ada"),
                                         QStringLiteral("s1")));
    EXPECT_FALSE(navigator.showConnecting(false, std::nullopt, QStringLiteral("ada"), QStringLiteral("Ada"),
                                          QStringLiteral("s1")));
    ASSERT_NE(navigator.connecting(), nullptr);
    navigator.connecting()->findChild<CallControlButton*>(QStringLiteral("callConnecting.cancel"))->activate();
    EXPECT_EQ(abandoned, QStringList{QStringLiteral("s1")});
    EXPECT_EQ(navigator.connecting(), nullptr);
    navigator.dismissConnecting(QStringLiteral("notification"));
    EXPECT_TRUE(navigator.showConnecting(true, std::nullopt, std::nullopt, QStringLiteral("Ada"), QStringLiteral("s2")));

    const Instant now = Instant::fromMillis(1'700'000'000'000);
    const CallStart start = CallPagesNavigator::acceptedCallStart(false, QStringLiteral("ada"), QStringLiteral("Ada"),
                                                                  QStringLiteral("https://a/ada.png"),
                                                                  QStringLiteral("s9"), Json{{"room", "m"}},
                                                                  std::nullopt, {}, now);
    EXPECT_EQ(start.room.id, QStringLiteral("call_chat_s9"));
    EXPECT_EQ(start.room.type, ChatRoomType::direct);
    EXPECT_EQ(start.room.name, QStringLiteral("Ada"));
    EXPECT_EQ(start.room.participantIds, QStringList{QStringLiteral("ada")});
    ASSERT_EQ(start.participants.size(), 1);
    EXPECT_EQ(start.participants[0].id, QStringLiteral("ada"));
    EXPECT_EQ(start.participants[0].avatar, QStringLiteral("https://a/ada.png"));
    EXPECT_EQ(start.sessionId, QStringLiteral("s9"));
}

// With the main window away, a realtime ring from the stand-in rings the ring window and one
// banner; the banner's "accept" answers once through the account's answer owner and opens
// the call page.
TEST(IncomingRingOverTheStandIn, TheBannersAcceptAnswersOnceAndOpensTheCall)
{
    CallTrace::instance().clear();
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob")));
    const QString roomId = process.backend()->createRoom(QStringLiteral("direct"), QString(), QString(),
                                                         ada.account().userId,
                                                         {ada.account().userId, bob.account().userId});
    ASSERT_TRUE(test::waitForTask(accountCallsOf(ada.session())
                                      .intents()
                                      .createCall(QStringLiteral("c1"), CallType::voice, roomId, {bob.account().userId})));

    test::FakeCallEngine fakes;
    test::FakeDesktopNotifications notifications;
    IncomingCalls* bobs = nullptr;
    std::vector<QCoro::Task<void>> actions;
    RingWindowCallKit::Ports ringLayer{process.clock(), process.clock(), process.context().preferences, &notifications,
                                       {}, {}, {}, {}};
    ringLayer.onAction = [&](Json action) {
        CallSystemActionPorts actionPorts;
        actionPorts.calls = &bobs->engine();
        actions.push_back(CallSystemActions(actionPorts).handleCallKitAction(std::move(action)));
    };
    auto callKit = std::make_shared<RingWindowCallKit>(std::move(ringLayer));
    IncomingCallHost host;
    host.callKit = callKit;
    host.overlay = fakes.overlay;
    host.navigator = fakes.navigator;
    host.appInFront = [] { return false; };
    bobs = &incomingCallsOf(bob.session(), host);

    CallInvitation invitation;
    invitation.sessionId = QStringLiteral("c1");
    invitation.callerId = ada.account().userId;
    invitation.callerName = QStringLiteral("Ada");
    invitation.callType = QStringLiteral("voice");
    ChatRoom room;
    room.id = roomId;
    room.type = ChatRoomType::direct;
    const Json payload = {{"session_id", "c1"}, {"chat_room_id", roomId.toStdString()}, {"is_websocket_call", true}};
    spawn(bobs->ring().showIncomingCall(payload, false, room, invitation, {}, QStringLiteral("c1")), "ring");
    ASSERT_TRUE(test::pumpUntil([&] { return callKit->window() && callKit->window()->isVisible(); }));
    test::drainEvents();
    ASSERT_EQ(notifications.shown.size(), 1);

    DesktopNotificationResponse accept;
    accept.id = notifications.shown[0].id;
    accept.actionId = QStringLiteral("accept");
    accept.payload = notifications.shown[0].payload;
    EXPECT_TRUE(callKit->handleNotificationResponse(accept));
    EXPECT_TRUE(callKit->handleNotificationResponse(accept));
    ASSERT_TRUE(test::pumpUntil([&] { return !fakes.log->lines.filter(QStringLiteral("nav.open")).isEmpty(); }));
    test::drainEvents();
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/calls/c1/accept")).size(), 1);
    EXPECT_EQ(fakes.log->lines.filter(QStringLiteral("nav.open")).size(), 1) << fakes.log->lines.join(u'\n').toStdString();
    EXPECT_FALSE(callKit->window()->isVisible());
    EXPECT_EQ(notifications.shown.size(), 1);
    EXPECT_FALSE(bobs->ring().incomingSessionId()) << "the ring is no longer tracked once answered";
    CallTrace::instance().clear();
}

} // namespace
} // namespace tolvik
