#include "services/calls/call_rings.h"

#include "services/calls/call_signal_api.h"
#include "services/calls/call_trace.h"
#include "services/gateway/unread_counts.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

namespace tolvik {
namespace {

struct CallRingFakeSignals final : CallSignalApi
{
    QCoro::Task<std::vector<Json>> fetchPendingInvitations() override
    {
        // An explicit copy: QCoro 0.8 moves from an lvalue given to co_return.
        co_return std::vector<Json>(invitations);
    }
    QCoro::Task<std::optional<Json>> fetchCallState(QString sessionId) override
    {
        const auto it = states.find(sessionId);
        if (it == states.end())
            co_return std::nullopt;
        co_return Json(it->second);
    }
    std::vector<Json> invitations;
    std::map<QString, Json> states;
};

class CallRingTest : public ::testing::Test
{
protected:
    CallRingTest()
    {
        CallTrace::instance().clear();
        SupabaseListenerPorts ports;
        ports.subscribeChatMessages = [this](auto sink) {
            messageSink = sink;
            return [this] { messageSink = nullptr; };
        };
        ports.subscribeCallEvents = [this](auto sink) {
            callSink = sink;
            return [this] { callSink = nullptr; };
        };
        ports.onGatewayOpen = [this](std::function<void()> hook) {
            openHook = hook;
            return [this] { openHook = nullptr; };
        };
        ports.presentCall = [this](Json payload) -> QCoro::Task<bool> {
            presented.push_back(payload);
            co_return true;
        };
        ports.wakeScreen = [this]() -> QCoro::Task<void> {
            if (holdWindow)
                co_await holdWindow->task();
        };
        ports.showAndFocusWindow = [this]() -> QCoro::Task<void> {
            if (holdWindow)
                co_await holdWindow->task();
        };
        ports.callSignals = signals_;
        ports.lookupRoom = [this](QString roomId) -> QCoro::Task<std::optional<Json>> {
            if (roomId == u"boom")
                throw std::runtime_error("lookup fails");
            const auto it = backendRooms.find(roomId);
            if (it == backendRooms.end())
                co_return std::nullopt;
            co_return Json(it->second);
        };
        ports.wasRecentlyShown = [this](QString sessionId) -> QCoro::Task<bool> {
            co_return recentlyShown.contains(sessionId);
        };
        ports.loadCachedRooms = [this]() -> QCoro::Task<std::vector<Json>> { co_return std::vector<Json>(cachedRooms); };
        ports.isRoomMuted = [this](QString roomId, QString) -> QCoro::Task<bool> { co_return muted.contains(roomId); };
        ports.personalTeamId = [](QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("team-personal");
        };
        ports.activeWorkspace = [this](QString) { return activeWorkspace; };
        ports.unreadCounts = &counts;
        service = std::make_unique<SupabaseListenerService>(std::move(ports));
    }

    void bind()
    {
        test::waitForTask(service->initialize("me"));
        clock.advanceMs(SupabaseListenerService::kWarmUpMs);
    }

    IncomingChatMessage message(const QString& room, const QString& sender = "bob")
    {
        IncomingChatMessage m;
        m.roomId = room;
        m.senderId = sender;
        m.senderName = "Bob";
        m.createdAt = clock.now();
        return m;
    }
    IncomingChatMessage callMessage(const QString& session)
    {
        auto m = message("room-1");
        m.isCallType = true;
        m.aiContext = {{"session_status", "ringing"}, {"call_session_id", session.toStdString()}};
        return m;
    }
    Json invitation(const QString& session, qint64 expiresInMs = 30'000)
    {
        return {{"id", "inv-" + session.toStdString()},
                {"session_id", session.toStdString()},
                {"caller_id", "bob"},
                {"caller_name", "Bob"},
                {"ring_expires_at", formatWireTime(clock.now().plusMillis(expiresInMs)).toStdString()}};
    }
    std::vector<QString> traces() const
    {
        std::vector<QString> out;
        for (const auto& e : CallTrace::instance().entries())
            out.push_back(e.message + " [" + QString::fromStdString(e.fields["carrier"].get<std::string>()) + "]");
        return out;
    }

    test::FakeClock clock;
    std::shared_ptr<CallRingFakeSignals> signals_ = std::make_shared<CallRingFakeSignals>();
    std::function<void(const IncomingChatMessage&)> messageSink;
    std::function<void(const QString&, const Json&)> callSink;
    std::function<void()> openHook;
    std::vector<Json> presented;
    std::map<QString, Json> backendRooms;
    std::set<QString> recentlyShown;
    std::vector<Json> cachedRooms;
    std::set<QString> muted;
    std::optional<QString> activeWorkspace;
    WorkspaceUnreadCounts counts;
    // Set: waking the screen and showing the window wait until it completes.
    std::optional<Completer<void>> holdWindow;
    std::unique_ptr<SupabaseListenerService> service;
};

TEST_F(CallRingTest, OneCallRingsOnceAcrossGatewayEventCallMessageAndSweep)
{
    bind();
    signals_->invitations = {invitation("S")};
    signals_->states["S"] = {{"session_id", "S"}, {"status", "ringing"}, {"chat_room_id", "room-1"}};

    callSink("calls.ring", {{"session_id", "S"}, {"caller_id", "bob"}});
    messageSink(callMessage("S"));
    openHook();

    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0]["session_id"], "S");
    EXPECT_EQ(presented[0]["caller_name"], "Incoming Call");
    EXPECT_EQ(presented[0]["call_type"], "voice");
    EXPECT_EQ(presented[0]["is_websocket_call"], true);
    EXPECT_EQ(traces(), (std::vector<QString>{"ring arrived [gateway]", "ring dropped: already seen [chat_message]",
                                              "ring dropped: already seen [catch_up]"}));

    // The sweep names the other carrier when the call was just presented.
    recentlyShown.insert("S");
    CallTrace::instance().clear();
    openHook();
    EXPECT_EQ(traces(), std::vector<QString>{"ring dropped: another carrier already showed it [catch_up]"});

    // Once the dedup of the call is cleared, a new ring shows again.
    service->clearCallInvitationDedup("S");
    callSink("calls.ring", {{"session_id", "S"}, {"caller_id", "bob"}, {"caller_name", "Bob"}, {"call_type", "video"}});
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[1]["caller_name"], "Bob");
    EXPECT_EQ(presented[1]["call_type"], "video");
}

// A ring can wait on the screen or the window while the account's session, and so this service,
// ends: the ring then stops there and nothing is presented for the account that is gone.
TEST_F(CallRingTest, ARingWaitingWhenTheServiceEndsIsNeverPresented)
{
    bind();
    holdWindow.emplace();
    // One ring over each carrier, both waiting on the window.
    callSink("calls.ring", {{"session_id", "G"}, {"caller_id", "bob"}});
    messageSink(callMessage("M"));
    service.reset();
    holdWindow->complete();
    test::drainEvents();
    EXPECT_TRUE(presented.empty());
}

TEST_F(CallRingTest, CallsPlacedByThisUserAndMessagesDuringWarmUpOrTooOldNeverRing)
{
    test::waitForTask(service->initialize("me"));
    messageSink(callMessage("warm")); // within the first 500 ms
    clock.advanceMs(SupabaseListenerService::kWarmUpMs);

    callSink("calls.ring", {{"session_id", "mine"}, {"caller_id", "me"}});
    auto own = callMessage("mine2");
    own.senderId = "me";
    messageSink(own);
    auto old = callMessage("old");
    old.createdAt = clock.now().plusMillis(-31'000);
    messageSink(old);
    auto future = callMessage("future");
    future.createdAt = clock.now().plusMillis(31'000);
    messageSink(future);
    callSink("calls.other", {{"session_id", "x"}, {"caller_id", "bob"}});
    callSink("calls.ring", {{"caller_id", "bob"}});

    EXPECT_TRUE(presented.empty());
    EXPECT_EQ(traces(), (std::vector<QString>{"ring dropped: this device placed the call [gateway]",
                                              "ring dropped: the event names no call [gateway]"}));

    messageSink(callMessage("live"));
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0]["call_type"], "video");
    EXPECT_EQ(presented[0]["caller_id"], "bob");
}

TEST_F(CallRingTest, RecoverySweepRingsOnlyLiveCallsAndOngoingGroupCalls)
{
    struct Case
    {
        const char* name;
        Json state;
        qint64 expiresInMs;
        bool rings;
    };
    backendRooms["group"] = {{"id", "group"}, {"type", "group"}};
    backendRooms["dm"] = {{"id", "dm"}, {"type", "direct"}};
    const std::vector<Case> cases = {
        {"ringing", {{"session_id", "c0"}, {"status", "ringing"}}, 30'000, true},
        {"ring expired", {{"session_id", "c1"}, {"status", "ringing"}}, -1, false},
        {"ended_at set", {{"session_id", "c2"}, {"status", "ringing"}, {"ended_at", "2024-01-01T00:00:00Z"}}, 30'000, false},
        {"declined", {{"session_id", "c3"}, {"status", "declined"}}, 30'000, false},
        {"no_answer", {{"session_id", "c4"}, {"status", "no_answer"}}, 30'000, false},
        {"ongoing in a group", {{"session_id", "c5"}, {"status", "ongoing"}, {"chat_room_id", "group"}}, 30'000, true},
        {"ongoing in a direct room", {{"session_id", "c6"}, {"status", "ongoing"}, {"chat_room_id", "dm"}}, 30'000, false},
        {"ongoing where the room test fails", {{"session_id", "c7"}, {"status", "ongoing"}, {"chat_room_id", "boom"}}, 30'000, false},
        {"ongoing without a room", {{"session_id", "c8"}, {"status", "ongoing"}}, 30'000, false},
        {"state without a session", {{"status", "ringing"}}, 30'000, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString session = QStringLiteral("c%1").arg(i);
        signals_->invitations.push_back(invitation(session, cases[i].expiresInMs));
        signals_->states[session] = cases[i].state;
    }
    bind();
    openHook();
    std::set<std::string> rung;
    for (const auto& p : presented)
        rung.insert(p["session_id"].get<std::string>());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rung.contains("c" + std::to_string(i)), cases[i].rings) << cases[i].name;
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(presented[0]["invitation_id"], "inv-c0");
    EXPECT_EQ(presented[0]["call_type"], "video");
}

QStringList& callRingTestPrinted()
{
    static QStringList printed;
    return printed;
}

void callRingTestCapture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    callRingTestPrinted().append(message);
}

TEST_F(CallRingTest, MessagesCountForOtherWorkspacesOnly)
{
    // Binding and routing messages print no diagnostics of their own.
    callRingTestPrinted().clear();
    const QtMessageHandler previous = qInstallMessageHandler(&callRingTestCapture);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    cachedRooms = {{{"id", "r-team"}, {"name", "Team"}, {"type", "group"}, {"team_id", "team-a"}},
                   {{"id", "r-personal"}, {"type", "direct"}, {"team_id", "team-personal"}},
                   {{"id", "r-muted"}, {"type", "group"}, {"team_id", "team-a"}}};
    backendRooms["r-remote"] = {{"id", "r-remote"}, {"type", "group"}, {"team_id", "team-b"}};
    muted.insert("r-muted");
    activeWorkspace = "team-b";
    bind();

    messageSink(message("r-team"));
    messageSink(message("r-team"));
    messageSink(message("r-personal"));
    messageSink(message("r-muted"));
    messageSink(message("r-remote")); // the active workspace
    messageSink(message("r-unseated"));
    auto mine = message("r-team", "me");
    messageSink(mine);
    mine.whatsappDirection = "inbound"; // a relayed inbound message does count
    messageSink(mine);
    service->setCurrentViewingRoomId("r-team");
    messageSink(message("r-team"));

    EXPECT_EQ(counts.count("team-a"), 3);
    EXPECT_EQ(counts.count(WorkspaceUnreadCounts::kPersonal), 1);
    EXPECT_EQ(counts.count("team-b"), 0);
    EXPECT_TRUE(callRingTestPrinted().filter(QStringLiteral("SWITCH-DIAG")).isEmpty()) << callRingTestPrinted().join('\n').toStdString();
}

TEST_F(CallRingTest, DisposeUnsubscribesAndForgetsProcessedKeysAndRebindingTheSameUserChangesNothing)
{
    bind();
    service->markCallInvitationAsProcessed("inv-1");
    test::waitForTask(service->initialize("me"));
    EXPECT_TRUE(service->isCallInvitationProcessed("inv-1")) << "same user, still subscribed: nothing changes";

    test::waitForTask(service->dispose());
    EXPECT_FALSE(messageSink);
    EXPECT_FALSE(callSink);
    EXPECT_FALSE(openHook);
    EXPECT_FALSE(service->isCallInvitationProcessed("inv-1"));
    EXPECT_EQ(service->boundUser(), std::optional<QString>("me"));
}

} // namespace
} // namespace tolvik
