#include "providers/chat/rooms/room_calls.h"
#include "screens/chat/room_header_area.h"

#include "providers/chat/rooms/call_notifier.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "widgets/chat/room_chrome/calling_banner.h"
#include "services/calls/call_surfaces.h"
#include "services/calls/call_trace.h"
#include "services/calls/supabase_call_service.h"
#include "utils/json/json.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_participants.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// The call screen as the room sees it: a surface state and the calls it was asked to show.
class FakeCallSurfaces final : public CallSurfaces
{
public:
    QCoro::Task<void> startCall(CallStart call) override
    {
        started.append(call);
        co_return;
    }
    QCoro::Task<bool> joinLiveCall(QString, std::function<ChatRoom(const QString&)>) override { co_return true; }
    CallOverlayState overlayState() const override { return overlay; }
    bool hasActiveSessions() const override { return activeSessions; }
    void setOverlay(CallOverlayState next)
    {
        overlay = next;
        notifyOverlayChanged(next);
    }
    // This device's live sessions, told as the account's registry tells them.
    void setSessions(bool active)
    {
        activeSessions = active;
        if (sessionListener)
            sessionListener();
    }

    CallOverlayState overlay = CallOverlayState::none;
    bool activeSessions = false;
    std::function<void()> sessionListener;
    QList<CallStart> started;
};

struct RoomCallInputs
{
    std::optional<ChatRoom> selected;
    std::optional<QString> viewer = QStringLiteral("me");
    RoomsByMessage threads;
    bool operator==(const RoomCallInputs&) const = default;
};

inline const Provider<ValueNotifier<RoomCallInputs>> roomCallInputsProvider{
    "roomCallInputsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<RoomCallInputs>>(); }};

ChatRoom roomCallsRoom(const char* id, ChatRoomType type)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = QStringLiteral("Room ") + room.id;
    room.type = type;
    return room;
}

ScheduledCall roomCallsMeeting(const char* id, ScheduledCallStatus status, Instant start, Instant updated)
{
    ScheduledCall meeting;
    meeting.id = QString::fromLatin1(id);
    meeting.chatRoomId = QStringLiteral("r1");
    meeting.status = status;
    meeting.scheduledStart = start;
    meeting.updatedAt = updated;
    return meeting;
}

class RoomCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallTrace::instance().clear();
        auto from = [](auto field) {
            return [field](Watch& w) { return field(w.watch(roomCallInputsProvider)); };
        };
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      selectedChatProvider.overrideWith(from([](const RoomCallInputs& in) { return in.selected; })),
                      chatViewerIdProvider.overrideWith(from([](const RoomCallInputs& in) { return in.viewer; })),
                      chatParticipantsProvider.overrideWithValue(QList<ChatParticipant>{}),
                      threadsBySourceMessageProvider.overrideWith(
                          from([](const RoomCallInputs& in) { return in.threads; })),
                      liveTranscriptPaneProvider.inScope(),
                      meetingNotepadProvider.inScope(),
                  });
        ports.fetchParticipants = [this](QString roomId) -> QCoro::Task<QList<ChatParticipant>> {
            fetched.append(roomId);
            if (fetchFails)
                throw std::runtime_error("offline");
            co_return members.value(roomId);
        };
        ports.resolveGroupCall = [this](QString roomId) -> QCoro::Task<std::optional<GroupCallJoin>> {
            lookedUp.append(roomId);
            co_return liveCall;
        };
        ports.fireSessionCreation = [this](QString callId, CallType type, QString roomId, QStringList callees) {
            created.append({callId, type, roomId, callees});
        };
        ports.joinCallSession = [this](QString sessionId) -> QCoro::Task<bool> {
            joined.append(sessionId);
            co_return !liveCallEnded;
        };
        ports.surfaces = [this]() -> CallSurfaces* { return &surfaces; };
        ports.roomMeetings = [this](QString roomId) -> QCoro::Task<QList<ScheduledCall>> {
            meetingLoads.append(roomId);
            co_return meetingsOf.value(roomId);
        };
        ports.gatewayOpenCount = [this] { return openCount; };
        ports.followCallSessions = [this](std::function<void()> changed) -> std::function<void()> {
            surfaces.sessionListener = std::move(changed);
            return [this] { surfaces.sessionListener = nullptr; };
        };
        ports.subscribeMeetingEvents = [this](std::function<void(const Json&)> onData) -> std::function<void()> {
            meetingEvents = std::move(onData);
            return [this] { meetingEvents = nullptr; };
        };
        calls = std::make_unique<RoomCalls>(*scope, ports, nullptr);
    }
    void TearDown() override
    {
        calls.reset();
        CallTrace::instance().clear();
    }

    void select(const std::optional<ChatRoom>& room)
    {
        RoomCallInputs next = root.read(roomCallInputsProvider).state();
        next.selected = room;
        root.read(roomCallInputsProvider).setState(next);
        test::drainEvents();
    }
    void press(CallType type = CallType::voice)
    {
        calls->initiateOutgoingCall(type);
        test::drainEvents();
    }
    QStringList placeTrace() const
    {
        QStringList lines;
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.channel == QLatin1String("place"))
                lines.append(entry.message);
        }
        return lines;
    }
    const CallTraceEntry& lastTrace() const { return CallTrace::instance().entries().back(); }

    struct Created
    {
        QString callId;
        CallType type;
        QString roomId;
        QStringList callees;
    };

    test::FakeClock clock; // 2024-05-01T10:00:00Z
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    RoomCallPorts ports;
    FakeCallSurfaces surfaces;
    QHash<QString, QList<ChatParticipant>> members;
    bool fetchFails = false;
    std::optional<GroupCallJoin> liveCall;
    bool liveCallEnded = false;
    QStringList fetched;
    QStringList lookedUp;
    QList<Created> created;
    QStringList joined;
    QHash<QString, QList<ScheduledCall>> meetingsOf;
    QStringList meetingLoads;
    int openCount = 1;
    std::function<void(const Json&)> meetingEvents;
    std::unique_ptr<RoomCalls> calls;
};

TEST_F(RoomCallsTest, APressWhileACallIsUpOnlyWritesWhyItWasIgnored)
{
    select(roomCallsRoom("r1", ChatRoomType::direct));
    members.insert(QStringLiteral("r1"), {test::testParticipant(QStringLiteral("me"), QStringLiteral("Me")),
                                           test::testParticipant(QStringLiteral("bob"), QStringLiteral("Bob"))});
    surfaces.overlay = CallOverlayState::minimized;
    EXPECT_TRUE(calls->callInProgress());
    press();
    EXPECT_EQ(placeTrace(), QStringList{QStringLiteral("call button ignored: this device is already on a call")});
    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(surfaces.started.isEmpty());

    // A live session that is not shown counts too.
    surfaces.overlay = CallOverlayState::none;
    surfaces.activeSessions = true;
    press();
    EXPECT_EQ(placeTrace().size(), 2);
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(RoomCallsTest, RefusedPressesStartNothingAndLeaveOneReason)
{
    struct Case
    {
        const char* name;
        bool selected;
        QList<ChatParticipant> roster;
        bool fails;
        std::optional<QString> viewer;
        QStringList trace;
    };
    const ChatParticipant me = test::testParticipant(QStringLiteral("me"), QStringLiteral("Me"));
    const ChatParticipant agent = test::testParticipant(QStringLiteral("helper"), QStringLiteral("Helper"), true);
    const QString pressed = QStringLiteral("caller pressed call");
    const Case cases[] = {
        {"no room", false, {}, false, QStringLiteral("me"), {pressed, QStringLiteral("call blocked: no chat is selected")}},
        {"caller and agent", true, {me, agent}, false, QStringLiteral("me"),
         {pressed, QStringLiteral("call blocked: no person in this room to ring")}},
        {"nobody", true, {}, false, QStringLiteral("me"),
         {pressed, QStringLiteral("call blocked: no participants after cache and network")}},
        {"refresh failed, empty cache", true, {}, true, QStringLiteral("me"),
         {pressed, QStringLiteral("participant refresh failed, using cache"),
          QStringLiteral("call blocked: no participants after cache and network")}},
        {"signed out", true, {me, test::testParticipant(QStringLiteral("bob"), QStringLiteral("Bob"))}, false,
         std::nullopt, {pressed, QStringLiteral("call blocked: not signed in")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallTrace::instance().clear();
        RoomCallInputs next;
        next.selected = c.selected ? std::optional<ChatRoom>(roomCallsRoom("r1", ChatRoomType::group)) : std::nullopt;
        next.viewer = c.viewer;
        root.read(roomCallInputsProvider).setState(next);
        members.insert(QStringLiteral("r1"), c.roster);
        fetchFails = c.fails;
        press(CallType::video);
        EXPECT_EQ(placeTrace(), c.trace);
        EXPECT_TRUE(created.isEmpty());
        EXPECT_TRUE(surfaces.started.isEmpty());
        EXPECT_TRUE(lookedUp.isEmpty());
    }
    EXPECT_EQ(CallTrace::instance().entries().front().fields, (Json{{"media", "video"}}));
}

TEST_F(RoomCallsTest, AGroupRoomWithALiveCallJoinsItWithThatCallsMedia)
{
    select(roomCallsRoom("g1", ChatRoomType::group));
    members.insert(QStringLiteral("g1"), {test::testParticipant(QStringLiteral("me"), QStringLiteral("Me")),
                                           test::testParticipant(QStringLiteral("bob"), QStringLiteral("Bob"))});
    for (const char* media : {"video", "voice"}) {
        SCOPED_TRACE(media);
        surfaces.started.clear();
        joined.clear();
        liveCall = GroupCallJoin{QStringLiteral("live-1"), QString::fromLatin1(media)};
        press(media == QLatin1String("video") ? CallType::voice : CallType::video);
        EXPECT_EQ(joined, QStringList{QStringLiteral("live-1")});
        ASSERT_EQ(surfaces.started.size(), 1);
        EXPECT_EQ(surfaces.started[0].video, media == QLatin1String("video"));
        EXPECT_EQ(surfaces.started[0].sessionId, QStringLiteral("live-1"));
        EXPECT_FALSE(surfaces.started[0].isOutgoingCall);
        EXPECT_EQ(placeTrace().last(), QStringLiteral("joining the live group call instead of placing a new one"));
    }
    EXPECT_TRUE(created.isEmpty()) << "nobody is rung again";
}

TEST_F(RoomCallsTest, ALiveCallThatHadEndedIsNotJoinedAndANewOneRingsTheOthers)
{
    select(roomCallsRoom("g1", ChatRoomType::group));
    members.insert(QStringLiteral("g1"), {test::testParticipant(QStringLiteral("me"), QStringLiteral("Me")),
                                           test::testParticipant(QStringLiteral("ada"), QStringLiteral("Ada"))});
    liveCall = GroupCallJoin{QStringLiteral("ended-1"), QStringLiteral("voice")};
    liveCallEnded = true;
    press();
    EXPECT_EQ(joined, QStringList{QStringLiteral("ended-1")});
    ASSERT_EQ(created.size(), 1) << "the press places a new call";
    EXPECT_NE(created[0].callId, QStringLiteral("ended-1"));
    EXPECT_EQ(created[0].callees, (QStringList{QStringLiteral("me"), QStringLiteral("ada")}));
    ASSERT_EQ(surfaces.started.size(), 1);
    EXPECT_TRUE(surfaces.started[0].isOutgoingCall) << "the others ring";
    EXPECT_EQ(surfaces.started[0].sessionId, QString());
    EXPECT_TRUE(placeTrace().contains(QStringLiteral("the live group call had ended, placing a new one")));
}

TEST_F(RoomCallsTest, TheCallButtonFollowsTheSessionsLetGoAfterTheSurfaceCloses)
{
    int changes = 0;
    QObject::connect(calls.get(), &RoomCalls::changed, [&] { ++changes; });
    surfaces.setSessions(true);
    surfaces.setOverlay(CallOverlayState::fullScreen);
    EXPECT_EQ(changes, 2) << "a call that comes up disables the button";
    changes = 0;
    surfaces.setOverlay(CallOverlayState::none);
    EXPECT_EQ(changes, 1);
    // The page's teardown lets the session go turns later (its leave is sent first).
    test::drainEvents();
    EXPECT_TRUE(calls->callInProgress());
    changes = 0;
    surfaces.setSessions(false);
    EXPECT_EQ(changes, 1) << "the button is told once no call is on";
    EXPECT_FALSE(calls->callInProgress());

    // A session let go while nothing was shown (a call taken on another surface) tells it too.
    surfaces.setSessions(true);
    changes = 0;
    surfaces.setSessions(false);
    EXPECT_EQ(changes, 1);
    calls.reset();
    EXPECT_FALSE(surfaces.sessionListener) << "a room that went stops following";
}

TEST_F(RoomCallsTest, ADirectRoomPlacesANewCallWithoutAskingForAGroupCall)
{
    select(roomCallsRoom("d1", ChatRoomType::direct));
    members.insert(QStringLiteral("d1"), {test::testParticipant(QStringLiteral("me"), QStringLiteral("Me")),
                                           test::testParticipant(QStringLiteral("bob"), QStringLiteral("Bob")),
                                           test::testParticipant(QStringLiteral("helper"), QStringLiteral("Helper"), true)});
    liveCall = GroupCallJoin{QStringLiteral("never"), QStringLiteral("voice")};
    int changes = 0;
    bool sawStarting = false;
    QObject::connect(calls.get(), &RoomCalls::changed, [&] {
        ++changes;
        sawStarting = sawStarting || (calls->isStartingCall() && calls->presentedSessionId() == QStringLiteral("pending_video_call"));
    });
    press(CallType::video);

    EXPECT_TRUE(lookedUp.isEmpty());
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].roomId, QStringLiteral("d1"));
    EXPECT_EQ(created[0].type, CallType::video);
    EXPECT_EQ(created[0].callees, (QStringList{QStringLiteral("me"), QStringLiteral("bob")})) << "agents are not rung";
    EXPECT_EQ(lastTrace().message, QStringLiteral("create dispatched"));
    EXPECT_EQ(lastTrace().callId, created[0].callId);
    EXPECT_EQ(lastTrace().fields, (Json{{"callees", 1}, {"chat_room_id", "d1"}, {"is_group", false}}));
    ASSERT_EQ(surfaces.started.size(), 1);
    EXPECT_TRUE(surfaces.started[0].isOutgoingCall);
    EXPECT_TRUE(surfaces.started[0].video);
    EXPECT_EQ(surfaces.started[0].sessionId, QString());
    EXPECT_TRUE(sawStarting);
    EXPECT_FALSE(calls->isStartingCall());
    EXPECT_EQ(calls->presentedSessionId(), std::nullopt);
}

TEST_F(RoomCallsTest, ARequestWaitsForItsRoomAndIsPlacedOnce)
{
    members.insert(QStringLiteral("d2"), {test::testParticipant(QStringLiteral("me"), QStringLiteral("Me")),
                                           test::testParticipant(QStringLiteral("ann"), QStringLiteral("Ann"))});
    select(roomCallsRoom("d1", ChatRoomType::direct));
    scope->read(outgoingCallRequestProvider).setState(OutgoingCallRequest{QStringLiteral("d2"), CallType::voice});
    test::drainEvents();
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(scope->read(outgoingCallRequestProvider).state().has_value()) << "kept for its room";

    select(roomCallsRoom("d2", ChatRoomType::direct));
    select(roomCallsRoom("d1", ChatRoomType::direct));
    select(roomCallsRoom("d2", ChatRoomType::direct));
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].roomId, QStringLiteral("d2"));
    EXPECT_FALSE(scope->read(outgoingCallRequestProvider).state().has_value());
}

TEST_F(RoomCallsTest, ClosingTheCallSurfaceClearsTheCallFlags)
{
    surfaces.setOverlay(CallOverlayState::fullScreen);
    surfaces.setOverlay(CallOverlayState::minimized);
    EXPECT_TRUE(calls->callInProgress());
    surfaces.setOverlay(CallOverlayState::none);
    EXPECT_FALSE(calls->callInProgress());

    // Gone surfaces are not told.
    calls.reset();
    surfaces.setOverlay(CallOverlayState::fullScreen);
}

TEST_F(RoomCallsTest, MeetingsLeaveTheHeaderWhenTheyEnd)
{
    const Instant ten = clock.now();
    meetingsOf.insert(QStringLiteral("r1"),
                      {roomCallsMeeting("started", ScheduledCallStatus::started, ten.plusMillis(-1'800'000), ten),
                       roomCallsMeeting("ten", ScheduledCallStatus::scheduled, ten, ten.plusMillis(-86'400'000)),
                       roomCallsMeeting("eleven", ScheduledCallStatus::scheduled, ten.plusMillis(3'600'000), ten),
                       roomCallsMeeting("cancelled", ScheduledCallStatus::cancelled, ten.plusMillis(3'600'000), ten)});
    auto shown = [this] {
        QStringList ids;
        for (const ScheduledCall& meeting : calls->meetingsForCurrentChat().value_or(QList<ScheduledCall>{}))
            ids.append(meeting.id);
        return ids;
    };
    calls->switchMeetingsRoom(QStringLiteral("r1"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("started"), QStringLiteral("ten"), QStringLiteral("eleven")}));

    clock.advanceMs(59'999);
    EXPECT_EQ(shown().size(), 3);
    clock.advanceMs(1); // 10:01:00
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("ten"), QStringLiteral("eleven")}));
    clock.advanceMs(539'999);
    EXPECT_EQ(shown().size(), 2);
    clock.advanceMs(1); // 10:10:00
    EXPECT_EQ(shown(), QStringList{QStringLiteral("eleven")});
    EXPECT_TRUE(calls->hideTimerActive()) << "re-armed for the next meeting";
    EXPECT_EQ(calls->meetingsOf(QStringLiteral("r1")).size(), 1);
}

TEST_F(RoomCallsTest, MeetingsLoadOncePerRoomAndConnection)
{
    calls->switchMeetingsRoom(QStringLiteral("r1"));
    calls->switchMeetingsRoom(QStringLiteral("r2"));
    calls->switchMeetingsRoom(QStringLiteral("r1"));
    EXPECT_EQ(meetingLoads, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));

    ++openCount; // the gateway reconnected
    calls->switchMeetingsRoom(QStringLiteral("r1"));
    EXPECT_EQ(meetingLoads.size(), 3);
    calls->switchMeetingsRoom(QStringLiteral("r1"));
    EXPECT_EQ(meetingLoads.size(), 3);

    // A load that throws stores nothing, so the next opening asks again.
    ports.roomMeetings = [](QString) -> QCoro::Task<QList<ScheduledCall>> {
        throw std::runtime_error("down");
        co_return {};
    };
    calls = std::make_unique<RoomCalls>(*scope, ports, nullptr);
    calls->switchMeetingsRoom(QStringLiteral("r3"));
    EXPECT_EQ(calls->meetingsForCurrentChat(), QList<ScheduledCall>{});
    int loads = 0;
    ports.roomMeetings = [&loads](QString) -> QCoro::Task<QList<ScheduledCall>> {
        ++loads;
        co_return {};
    };
    calls = std::make_unique<RoomCalls>(*scope, ports, nullptr);
    calls->switchMeetingsRoom(QStringLiteral("r3"));
    EXPECT_EQ(loads, 1);
}

TEST_F(RoomCallsTest, ASwitchThatDefersItsReadShowsWhatWasReadAndAsksOnlyWhenRefreshed)
{
    meetingsOf.insert(QStringLiteral("r1"), {roomCallsMeeting("ten", ScheduledCallStatus::scheduled,
                                                              clock.now().plusMillis(600'000), clock.now())});
    calls->switchMeetingsRoom(QStringLiteral("r1"));
    ASSERT_EQ(calls->meetingsForCurrentChat().value_or(QList<ScheduledCall>{}).size(), 1);

    // A room never read: nothing asked yet, and the room left's meetings are not shown for it.
    calls->switchMeetingsRoom(QStringLiteral("r2"), false);
    EXPECT_EQ(meetingLoads, QStringList{QStringLiteral("r1")});
    EXPECT_EQ(calls->meetingsForCurrentChat(), std::nullopt);
    calls->refreshMeetings();
    EXPECT_EQ(meetingLoads, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));

    // Back to a room read under this connection: its meetings at once, and a refresh asks nothing.
    calls->switchMeetingsRoom(QStringLiteral("r1"), false);
    EXPECT_EQ(calls->meetingsForCurrentChat().value_or(QList<ScheduledCall>{}).size(), 1);
    calls->refreshMeetings();
    EXPECT_EQ(meetingLoads.size(), 2);
    ++openCount; // the gateway reconnected
    calls->refreshMeetings();
    EXPECT_EQ(meetingLoads.size(), 3);
    EXPECT_EQ(meetingLoads.last(), QStringLiteral("r1"));
}

TEST_F(RoomCallsTest, MeetingEventsUpdateTheirRoomAndTheShownListOnlyForTheShownRoom)
{
    meetingsOf.insert(QStringLiteral("r1"), {});
    calls->switchMeetingsRoom(QStringLiteral("r1"));
    ASSERT_TRUE(meetingEvents);
    const Json other = {{"id", "m-other"}, {"chat_room_id", "r2"}, {"title", "Other"}, {"status", "scheduled"},
                        {"scheduled_start_at", "2024-05-01T11:00:00Z"}, {"invited_emails", Json::array({"a@x.io"})}};
    meetingEvents(other);
    EXPECT_EQ(calls->meetingsOf(QStringLiteral("r2")).size(), 1);
    EXPECT_EQ(calls->meetingsForCurrentChat(), QList<ScheduledCall>{});
    EXPECT_FALSE(calls->hideTimerActive());

    Json mine = other;
    mine["id"] = "m1";
    mine["chat_room_id"] = "r1";
    meetingEvents(mine);
    ASSERT_EQ(calls->meetingsForCurrentChat()->size(), 1);
    EXPECT_TRUE(calls->hideTimerActive());

    // An update without addresses keeps the known ones; a cancel removes it.
    Json update = mine;
    update.erase("invited_emails");
    update["title"] = "Renamed";
    meetingEvents(update);
    EXPECT_EQ(calls->meetingsForCurrentChat()->first().title, QStringLiteral("Renamed"));
    EXPECT_EQ(calls->meetingsOf(QStringLiteral("r1")).first().invitedEmails, QStringList{QStringLiteral("a@x.io")});
    update["status"] = "cancelled";
    meetingEvents(update);
    EXPECT_TRUE(calls->meetingsForCurrentChat()->isEmpty());
    meetingEvents(Json{{"title", "no id"}});
    meetingEvents(Json{{"id", "no-room"}, {"status", "scheduled"}});
    EXPECT_TRUE(calls->meetingsForCurrentChat()->isEmpty());
}

ChatMessage roomCallsRecording(const char* id, qint64 placedSeconds, Json context)
{
    ChatMessage row;
    row.id = QString::fromLatin1(id);
    row.roomId = QStringLiteral("r1");
    row.messageType = MessageType::call;
    row.createdAt = Instant::fromSeconds(1);
    row.placedAt = Instant::fromSeconds(placedSeconds);
    Json metadata = {{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "started"},
                     {"notes_document_id", "doc-1"}};
    metadata.update(context);
    row.metadata = metadata;
    return row;
}

TEST_F(RoomCallsTest, TheRoomFollowsItsLiveRecordingEvenAfterItStops)
{
    select(roomCallsRoom("r1", ChatRoomType::group));
    RoomCallInputs inputs = root.read(roomCallInputsProvider).state();
    inputs.threads.insert(QStringLiteral("in-thread"), roomCallsRoom("t1", ChatRoomType::group));
    root.read(roomCallInputsProvider).setState(inputs);

    const ChatMessage early = roomCallsRecording("early", 100, Json::object());
    const ChatMessage threaded = roomCallsRecording("in-thread", 300, Json::object());
    const ChatMessage homed = roomCallsRecording("homed", 200, Json{{"room_is_home", true}});
    const ChatMessage agent = roomCallsRecording("livekit", 400, Json{{"call_source", "livekit"}});
    std::optional<ChatMessage> row = calls->liveRecordingHome({early, threaded, homed, agent});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, QStringLiteral("homed")) << "the latest placed that lives here";

    ChatMessage stopped = homed;
    stopped.metadata = Json{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "completed"}};
    EXPECT_EQ(calls->liveRecordingHome({stopped})->id, QStringLiteral("homed"));
    EXPECT_EQ(calls->liveRecordingHome(QList<ChatMessage>{}), std::nullopt) << "gone with its row";

    // A thread of a recording homed in the room has no recording row of its own.
    ChatRoom thread = roomCallsRoom("t2", ChatRoomType::group);
    thread.sourceMessageId = QStringLiteral("homed");
    EXPECT_EQ(calls->threadRecordingRow(thread, {}, homed), std::nullopt);
    thread.sourceMessageId = QStringLiteral("early");
    EXPECT_EQ(calls->threadRecordingRow(thread, {early}, std::nullopt)->id, QStringLiteral("early"));
}

TEST_F(RoomCallsTest, TheNotepadOpensByItselfOncePerRecording)
{
    const ChatRoom room = roomCallsRoom("r1", ChatRoomType::group);
    select(room);
    const ChatMessage recording = roomCallsRecording("rec", 100, Json::object());
    // Another room's transcript does not hold the notepad back.
    scope->read(liveTranscriptPaneProvider).setState(LiveTranscriptEntry{QStringLiteral("r9"), recording});
    calls->autoOpenNotepad(room, recording, false);
    test::drainEvents();
    ASSERT_TRUE(scope->read(meetingNotepadProvider).state());
    EXPECT_EQ(scope->read(meetingNotepadProvider).state()->row.id, QStringLiteral("rec"));

    // Closed by the user: it stays closed for this recording.
    scope->read(meetingNotepadProvider).setState(std::nullopt);
    calls->autoOpenNotepad(room, recording, false);
    test::drainEvents();
    EXPECT_FALSE(scope->read(meetingNotepadProvider).state());

    // Sheets, a room document of its own, or this room's transcript keep it closed.
    ChatRoom documentRoom = room;
    documentRoom.documentId = QStringLiteral("room-doc");
    calls->autoOpenNotepad(room, roomCallsRecording("narrow", 100, Json::object()), true);
    calls->autoOpenNotepad(documentRoom, roomCallsRecording("doc", 100, Json::object()), false);
    scope->read(liveTranscriptPaneProvider).setState(LiveTranscriptEntry{QStringLiteral("r1"), recording});
    calls->autoOpenNotepad(room, roomCallsRecording("busy", 100, Json::object()), false);
    test::drainEvents();
    EXPECT_FALSE(scope->read(meetingNotepadProvider).state());
}

class RoomCallingBannerTest : public ChatDetailScreenTest
{
};

TEST_F(RoomCallingBannerTest, ShowsWhileTheCallRingsWithASession)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    ChatDetailScreen& shown = makeScreen();
    CallingBanner* banner = shown.headerArea().callingBanner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());
    CallNotifier& call = root.read(callNotifierProvider);
    call.setCallState(CallState{CallScreenState::ringing, CallType::voice, std::nullopt, {}});
    test::drainEvents();
    EXPECT_FALSE(banner->isVisible()) << "no session yet";
    call.setSessionId(QStringLiteral("s1"));
    test::drainEvents();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), QStringLiteral("Calling Room r1..."));
    call.setCallState(CallState{CallScreenState::connected, CallType::voice, std::nullopt, {}});
    test::drainEvents();
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
} // namespace tolvik
