#include "providers/calls/call_page/call_page_ports.h"

#include "providers/calls/call_page/call_page_participants.h"
#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/account_call_media.h"
#include "providers/calls/account_calls.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/call_teardown_coordinator.h"
#include "services/calls/call_trace.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "services/http/http_transport.h"
#include "services/presence/active_presence_service.h"
#include "services/session/process_context.h"

#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include "dev_backend.h"
#include "store.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace call_page_ports_test {

// A call page made the way the window makes it, over Ada's signed-in account and the stand-in.
class CallPagePortsTest : public ::testing::Test
{
protected:
    void SetUp() override { CallTrace::instance().clear(); }
    void TearDown() override
    {
        page.reset();
        CallTrace::instance().clear();
    }

    void open(ChatRoomType type, const QString& callId = QStringLiteral("call_ports_1"),
              std::optional<CallMediaCredentials> media = std::nullopt)
    {
        CallPageArgs args;
        args.media = media;
        args.callId = callId;
        args.chatRoom.id = QStringLiteral("room-1");
        args.chatRoom.type = type;
        ChatParticipant me;
        me.id = ada.account().userId;
        args.participants = {me};
        CallPageHostPorts host;
        host.playNotificationBeep = [this] { ++beeps; };
        CallPageWindowPorts window;
        window.roomById = [this](const QString& roomId) -> std::optional<ChatRoom> {
            asked.append(roomId);
            return std::nullopt;
        };
        window.refreshRoomMessages = [this]() -> QCoro::Task<void> {
            ++roomRefreshes;
            co_return;
        };
        window.refreshProviders = [this] { ++providerRefreshes; };
        page = std::make_unique<CallPageState>(args, accountCallPageDeps(ada.session(), args, host, window));
        page->start();
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"))};
    std::unique_ptr<CallPageState> page;
    int beeps = 0;
    int roomRefreshes = 0;
    int providerRefreshes = 0;
    QStringList asked;
};

// This user's name on the call comes from the account's users, not from the e-mail.
TEST_F(CallPagePortsTest, ThisUsersNameComesFromTheAccountsProfile)
{
    open(ChatRoomType::direct);
    EXPECT_EQ(page->signedInName(), QStringLiteral("ada"));
    test::waitForTask(page->parts().participants().fetchLocalUserProfile());
    EXPECT_EQ(page->record().localName, std::optional<QString>(QStringLiteral("Ada Lovelace")));
}

// A knock on a meeting's call beeps once with its toast; on a plain direct call nothing sounds.
TEST_F(CallPagePortsTest, AKnockBeepsOnlyWhereKnocksAreExpected)
{
    PendingJoinRequest knock;
    knock.id = QStringLiteral("k1");
    knock.userName = QStringLiteral("Grace");

    open(ChatRoomType::meeting);
    int toasts = 0;
    QObject::connect(&page->parts().participants(), &CallPageParticipants::knockShown, [&toasts] { ++toasts; });
    page->parts().participants().announceKnock(knock);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(toasts, 1);

    beeps = 0;
    open(ChatRoomType::direct);
    page->parts().participants().announceKnock(knock);
    EXPECT_EQ(beeps, 0);
}

// A meeting's call in a group room of its own: once the page is in the call it reads the call
// record, learns it is a meeting's and so announces a knock from the lobby.
TEST_F(CallPagePortsTest, AJoinedMeetingsPageInAGroupRoomExpectsKnocks)
{
    devbackend::DevBackend& backend = process.backend().backend();
    const QString room = backend.createRoom(QStringLiteral("group"), QStringLiteral("Meeting"), QString(), ada.account().userId,
                                            {ada.account().userId});
    const Json meeting{{"id", "m1"}, {"title", "Design crit"}, {"created_by", ada.account().userId.toStdString()},
                       {"meeting_code", "abc"}, {"meeting_link", "http://127.0.0.1/meet/abc"}};
    backend.store().setMetaJson(QStringLiteral("call:meeting-ports-m"),
                                Json{{"caller_id", ada.account().userId.toStdString()},
                                     {"status", "ongoing"},
                                     {"meeting", meeting},
                                     {"answer", {{"call_id", "meeting-ports-m"},
                                                 {"pk", "pk-m"},
                                                 {"chat_room_id", room.toStdString()},
                                                 {"call_type", "video"},
                                                 {"participants", {ada.account().userId.toStdString()}}}}});
    open(ChatRoomType::group, QStringLiteral("meeting-ports-m"));
    PendingJoinRequest knock;
    knock.id = QStringLiteral("k2");
    knock.userName = QStringLiteral("Grace");
    page->parts().participants().announceKnock(knock);
    EXPECT_EQ(beeps, 0) << "not known as a meeting's before it is read";

    page->update([](CallPageRecord& r) {
        r.joined = true;
        r.sessionId = QStringLiteral("meeting-ports-m");
    });
    // The page tells its change a turn later, on the fake clock.
    ASSERT_TRUE(test::pumpUntil([this] {
        process.clock().advanceMs(10);
        return page->record().meetingTitle.has_value();
    }));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/api/v1/calls/meeting-ports-m"), "GET").size(), 1) << "read once";
    EXPECT_EQ(page->record().meetingTitle, std::optional<QString>(QStringLiteral("Design crit")));
    page->parts().participants().announceKnock(knock);
    EXPECT_EQ(beeps, 1);
}

// The parts' trace lines land in the call trace under the page's canonical call id.
TEST_F(CallPagePortsTest, PartsTraceUnderThePagesCall)
{
    open(ChatRoomType::direct, QStringLiteral("CALL_Ports_2"));
    ChatParticipant nobody;
    nobody.id = QStringLiteral("u-nobody");
    nobody.name = QStringLiteral("Nobody");
    // A ring into a call the stand-in does not know is refused, and the refusal is traced.
    test::waitForTask(page->parts().participants().ringPerson(nobody));
    bool traced = false;
    for (const CallTraceEntry& entry : CallTrace::instance().entries())
        traced = traced || (entry.channel == QLatin1String("add_participant") && entry.callId == QLatin1String("ports_2"));
    EXPECT_TRUE(traced);
}

// A placement with nobody to ring is an error of state in the call trace, not an info line.
TEST_F(CallPagePortsTest, AnAbandonedPlacementIsTracedAsAnErrorOfState)
{
    CallPageArgs args;
    args.chatRoom.id = QStringLiteral("room-1");
    args.chatRoom.type = ChatRoomType::direct;
    ChatParticipant me;
    me.id = ada.account().userId;
    args.participants = {me};
    args.isOutgoingCall = true;
    int closed = 0;
    CallPageWindowPorts window;
    window.closeSurface = [&closed] { ++closed; };
    page = std::make_unique<CallPageState>(args, accountCallPageDeps(ada.session(), args, {}, window));
    page->start();
    // The placement runs a turn after the start, on the fake clock.
    ASSERT_TRUE(test::pumpUntil([this, &closed] {
        process.clock().advanceMs(10);
        return closed > 0;
    }));
    const CallTraceEntry* abandoned = nullptr;
    for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
        if (entry.message == QLatin1String("create abandoned: nobody to call"))
            abandoned = &entry;
    }
    ASSERT_NE(abandoned, nullptr);
    EXPECT_EQ(abandoned->channel, QStringLiteral("place"));
    EXPECT_EQ(abandoned->level, TraceLevel::error);
    EXPECT_EQ(abandoned->errorCode, std::optional<TraceErrorCode>(TraceErrorCode::state));
    EXPECT_TRUE(abandoned->callId.isEmpty());
    EXPECT_FALSE(abandoned->fields.contains("level"));
    EXPECT_FALSE(page->record().outgoingRinging);
}

TEST(CallPageTraceOptions, AnErrorsLevelCodeAndMessageLeaveTheFields)
{
    const CallTraceOptions failed = callPageTraceOptions(
        QStringLiteral("CALL_Abc"),
        Json{{"level", "error"}, {"error_code", "unknown"}, {"error_message", "socket closed"}, {"detail", "x"}});
    EXPECT_EQ(failed.callId, QStringLiteral("abc"));
    EXPECT_EQ(failed.level, TraceLevel::error);
    EXPECT_EQ(failed.errorCode, std::optional<TraceErrorCode>(TraceErrorCode::unknown));
    EXPECT_EQ(failed.errorMessage, QStringLiteral("socket closed"));
    EXPECT_EQ(failed.fields, (Json{{"detail", "x"}}));

    const CallTraceOptions plain = callPageTraceOptions(QString(), Json{{"room", "r"}});
    EXPECT_EQ(plain.level, TraceLevel::info);
    EXPECT_FALSE(plain.errorCode);
    EXPECT_EQ(plain.fields, (Json{{"room", "r"}}));
}

// The meeting behind a call: only a "meeting" object counts, and its title names the call.
TEST_F(CallPagePortsTest, AScheduledMeetingIsReadFromTheCallRecord)
{
    open(ChatRoomType::group);
    struct Case
    {
        const char* name;
        std::optional<Json> record;
        bool meeting;
    };
    const Case cases[] = {
        {"no record", std::nullopt, false},
        {"no meeting", Json{{"id", "c"}}, false},
        {"meeting of the wrong shape", Json{{"meeting", "standup"}}, false},
        {"meeting without a title", Json{{"meeting", Json::object()}}, true},
        {"meeting with a title", Json{{"meeting", {{"title", "Weekly sync"}, {"meeting_link", "https://m.test/w"}}}},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scheduledMeetingFrom(*page, c.record), c.meeting) << c.name;
    EXPECT_EQ(page->record().meetingTitle, std::optional<QString>(QStringLiteral("Weekly sync")));
    EXPECT_EQ(page->record().meetingLink, std::optional<QString>(QStringLiteral("https://m.test/w")));
    EXPECT_EQ(page->callName(), QStringLiteral("Weekly sync"));
}

// The call's audio mix: a saved volume reaches the remote's tile once it is in, and holding the
// call silences it through the mix the page registered, with no page involved in the hold.
TEST_F(CallPagePortsTest, TheAudioMixFollowsTheTilesAndTheHold)
{
    ScriptedMediaClient* client = nullptr;
    ada.session().process().makeCallMediaClient = [&client](MediaDevicePicks, QString&) -> std::unique_ptr<CallMediaClient> {
        auto scripted = std::make_unique<ScriptedMediaClient>();
        client = scripted.get();
        client->participantsOnConnect = {MediaRemoteParticipant{QStringLiteral("u-bob"), QStringLiteral("Bob"), true}};
        return scripted;
    };
    AccountCallMedia& media = accountCallMediaOf(ada.session());
    test::waitForTask(media.devicePreferences().savePeerVolume(ada.account().userId, QStringLiteral("u-bob"), 40));

    open(ChatRoomType::group, QStringLiteral("mix1"),
         CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("mix1"), QStringLiteral("t"),
                              ada.account().userId});
    // The media set-up runs a turn after the start, on the fake clock.
    for (int step = 0; step < 50 && !page->record().joined; ++step) {
        process.clock().advanceMs(10);
        test::pumpUntil([&] { return page->record().joined; }, 100);
    }
    ASSERT_TRUE(page->record().joined) << page->record().callStatus.toStdString();
    ASSERT_TRUE(client && client->room());
    ScriptedMediaRoom* room = client->room();
    ASSERT_TRUE(test::pumpUntil([&] { return !room->participantGains.value(QStringLiteral("u-bob")).isEmpty(); }, 3000));
    EXPECT_DOUBLE_EQ(room->participantGains.value(QStringLiteral("u-bob")).last(), 0.4);

    CallSessionRegistry& registry = accountCallsOf(ada.session()).registry();
    ASSERT_TRUE(registry.audioController(QStringLiteral("mix1")));
    ASSERT_TRUE(test::waitForTask(media.hold().hold(QStringLiteral("mix1"))));
    EXPECT_DOUBLE_EQ(room->participantGains.value(QStringLiteral("u-bob")).last(), 0.0) << "a held call plays nobody";
    EXPECT_TRUE(test::waitForTask(media.hold().resume(QStringLiteral("mix1"))));
    EXPECT_DOUBLE_EQ(room->participantGains.value(QStringLiteral("u-bob")).last(), 0.4);

    // The account is in a call from the media join to the leave.
    EXPECT_TRUE(ada.session().activePresence().inCall());
    page->leave();
    for (int step = 0; step < 50 && ada.session().activePresence().inCall(); ++step) {
        process.clock().advanceMs(100);
        test::pumpUntil([&] { return !ada.session().activePresence().inCall(); }, 100);
    }
    EXPECT_FALSE(ada.session().activePresence().inCall());
    // Its start and end reach the product analytics.
    const auto* analytics = dynamic_cast<test::RecordingAnalytics*>(&process.context().analytics);
    ASSERT_NE(analytics, nullptr);
    EXPECT_TRUE(analytics->events().contains(QStringLiteral("call_started")));
    EXPECT_TRUE(analytics->events().contains(QStringLiteral("call_ended")));
    page->dispose();
}

// The call's audio controller is there from the page's start, before any media: published under
// the call's id, and reused by a second page of the same call.
TEST_F(CallPagePortsTest, TheAudioControllerIsLoadedAtStartAndSharedByTheCallsPages)
{
    CallSessionRegistry& registry = accountCallsOf(ada.session()).registry();
    open(ChatRoomType::direct, QStringLiteral("aud1"));
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(1);
        return registry.audioController(QStringLiteral("aud1")) != nullptr;
    }));
    EXPECT_FALSE(page->record().joined);
    const auto first = registry.audioController(QStringLiteral("aud1"));
    // The first page stays while the second opens: its call's entries are still there.
    const std::unique_ptr<CallPageState> firstPage = std::move(page);
    open(ChatRoomType::direct, QStringLiteral("aud1"));
    for (int step = 0; step < 20; ++step) {
        process.clock().advanceMs(1);
        test::drainEvents();
    }
    EXPECT_EQ(registry.audioController(QStringLiteral("aud1")), first);
    page.reset();
}

// The end over the account: the quality report carries what the call's engine sampled, and the
// window refreshes the room's messages and the documents and tasks after the leave.
TEST_F(CallPagePortsTest, TheEndReportsTheEnginesSampledQualityAndRefreshesTheWindow)
{
    ScriptedMediaClient* client = nullptr;
    ada.session().process().makeCallMediaClient = [&client](MediaDevicePicks, QString&) -> std::unique_ptr<CallMediaClient> {
        auto scripted = std::make_unique<ScriptedMediaClient>();
        client = scripted.get();
        return scripted;
    };
    open(ChatRoomType::group, QStringLiteral("q1"),
         CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("q1"), QStringLiteral("t"),
                              ada.account().userId});
    for (int step = 0; step < 50 && !page->record().joined; ++step) {
        process.clock().advanceMs(10);
        test::pumpUntil([&] { return page->record().joined; }, 100);
    }
    ASSERT_TRUE(page->record().joined) << page->record().callStatus.toStdString();
    ASSERT_TRUE(client && client->room());
    client->room()->senderStats = {
        Json{{"type", "candidate-pair"}, {"nominated", true}, {"currentRoundTripTime", 0.12}}};
    page->beginCall();
    // A begun call is the coordinator's, whose end sends no report; once the coordinator forgot it
    // (its reset), the page's own end runs and reports.
    CallTeardownCoordinator& coordinator = accountCallsOf(ada.session()).teardown();
    ASSERT_TRUE(coordinator.isTracked(QStringLiteral("q1")));
    coordinator.reset();
    for (int step = 0; step < 4; ++step) {
        process.clock().advanceMs(CallMediaEngine::kStatsIntervalMs);
        test::drainEvents();
    }
    EXPECT_EQ(providerRefreshes, 0);

    page->leave();
    const auto report = [&]() -> std::optional<Json> {
        const Json kept = process.backend()->store().metaJson(QStringLiteral("call_reports"), Json::array());
        for (const Json& entry : kept) {
            if (entry.value("path", std::string()) == "/api/v1/calls/report-quality")
                return entry["body"];
        }
        return std::nullopt;
    };
    for (int step = 0; step < 50 && !report(); ++step) {
        process.clock().advanceMs(100);
        test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 100);
    }
    const std::optional<Json> sent = report();
    ASSERT_TRUE(sent);
    const Json& body = *sent;
    ASSERT_TRUE(body.contains("rtt_ms")) << body.dump();
    EXPECT_NEAR(body["rtt_ms"].get<double>(), 120.0, 0.5);
    EXPECT_EQ(body["duration_seconds"], 20);
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(0);
        return providerRefreshes == 1 && roomRefreshes >= 1;
    }));
    page->dispose();
}

// After leaving, the page follows the session again unless the call is over for everyone.
TEST(CallAfterLeaving, OnlyAnEndedCallThatEveryoneLeftIsOver)
{
    const Json gone = {{"user_id", "u1"}, {"left_at", "2026-01-01T10:00:00Z"}};
    const Json stillIn = {{"user_id", "u2"}};
    struct Case
    {
        const char* name;
        Json state;
        bool over;
    };
    const Case cases[] = {
        {"ended, everyone gone", Json{{"status", "ended"}, {"participants", Json::array({gone, gone})}}, true},
        {"ended, someone still in", Json{{"status", "ended"}, {"participants", Json::array({gone, stillIn})}}, false},
        {"an end time without the status", Json{{"status", "ongoing"}, {"ended_at", "2026-01-01T10:00:00Z"}}, true},
        {"a null end time", Json{{"status", "ongoing"}, {"ended_at", nullptr}}, false},
        {"still ringing", Json{{"status", "ringing"}, {"participants", Json::array({gone})}}, false},
        {"ended without a list", Json{{"status", "ended"}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(callOverForEveryone(c.state), c.over) << c.name;
}

// A second after leaving: only a recorded call over for everyone is analysed; a call someone is
// still in is followed again instead.
TEST(CallAfterLeaving, OnlyARecordedCallOverForEveryoneIsAnalysedAndOneStillRunningIsFollowed)
{
    const Json gone = {{"user_id", "u1"}, {"left_at", "2026-01-01T10:00:00Z"}};
    const Json stillIn = {{"user_id", "u2"}};
    struct Case
    {
        const char* name;
        std::optional<Json> state;
        bool recorded;
        bool analysed;
        bool followed;
    };
    const Case cases[] = {
        {"recorded and over", Json{{"status", "ended"}, {"participants", Json::array({gone})}}, true, true, false},
        {"over but not recorded", Json{{"status", "ended"}, {"participants", Json::array({gone})}}, false, false, false},
        {"ended with one still in", Json{{"status", "ended"}, {"participants", Json::array({gone, stillIn})}}, true,
         false, true},
        {"still running", Json{{"status", "active"}}, true, false, true},
        {"no answer", std::nullopt, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList waits;
        QStringList analysed;
        int followed = 0;
        int refreshed = 0;
        CallAfterCallPorts ports;
        ports.wait = [&waits](qint64 ms) -> QCoro::Task<void> {
            waits << QString::number(ms);
            co_return;
        };
        ports.fetchCallState = [state = c.state](QString) -> QCoro::Task<std::optional<Json>> { co_return state; };
        ports.pageMounted = [] { return true; };
        ports.recorded = c.recorded;
        ports.followingSession = [] { return false; };
        ports.followSession = [&followed] { ++followed; };
        ports.analyse = [&analysed](QString id) -> QCoro::Task<void> {
            analysed << id;
            co_return;
        };
        ports.refresh = [&refreshed] { ++refreshed; };
        test::waitForTask(checkAfterCall(std::move(ports), QStringLiteral("abc")));
        EXPECT_EQ(analysed, c.analysed ? QStringList{QStringLiteral("abc")} : QStringList{});
        EXPECT_EQ(followed, c.followed ? 1 : 0);
        // The first wait is the second after leaving; an analysis refreshes now and 0.5, 2 and 5 s later.
        EXPECT_EQ(waits.value(0), QStringLiteral("1000"));
        EXPECT_EQ(refreshed, c.analysed ? 4 : 0);
        if (c.analysed)
            EXPECT_EQ(waits, (QStringList{"1000", "500", "1500", "3000"}));
    }
}

TEST(CallAfterLeaving, AFailedReadEndsTheCheckQuietlyAndAGonePageFollowsNothing)
{
    int followed = 0;
    CallAfterCallPorts ports;
    ports.fetchCallState = [](QString) -> QCoro::Task<std::optional<Json>> {
        throw std::runtime_error("offline");
        co_return std::nullopt;
    };
    ports.followSession = [&followed] { ++followed; };
    test::waitForTask(checkAfterCall(ports, QStringLiteral("abc")));
    ports.fetchCallState = [](QString) -> QCoro::Task<std::optional<Json>> { co_return Json{{"status", "active"}}; };
    ports.pageMounted = [] { return false; };
    test::waitForTask(checkAfterCall(ports, QStringLiteral("abc")));
    EXPECT_EQ(followed, 0);
}

} // namespace call_page_ports_test
} // namespace tolvik
