#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/call_page/call_page_views.h"

#include "providers/calls/call_page/call_page_engine.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

constexpr const char* kSelf = "user-me";

ChatParticipant person(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

Json row(const char* userId, const char* joinedAt, Json extra = Json::object())
{
    Json r = extra;
    r["user_id"] = userId;
    if (joinedAt)
        r["joined_at"] = joinedAt;
    return r;
}

// One call page over scripted ports: the call-state reads answer `stateAnswers` in turn (then
// `stateAnswer`), the media join answers `joinAnswer` or waits on `joinPending`.
struct PageScript
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    QList<std::optional<Json>> stateAnswers;
    std::optional<Json> stateAnswer;
    QList<qint64> readTimes;
    QStringList debug;
    QStringList left;
    int surfaceClosed = 0;
    int analysisShown = 0;
    QStringList analytics;
    int ringbackStarted = 0;
    int ringbackStopped = 0;
    std::function<void(const QString&, const Json&)> events;
    std::function<void()> reconnect;
    std::function<void(const ConnectivityResults&)> connectivity;
    std::optional<CallMediaJoinResult> joinAnswer;
    Completer<CallMediaJoinResult> joinPending;
    int joins = 0;
    std::optional<Json> recordAnswer;
    int recordReads = 0;
    std::optional<Completer<std::optional<Json>>> catchUpPending;
    const Instant startedAt = clock.now();

    CallPageDeps deps()
    {
        CallPageDeps d{clock, clock, registry};
        d.userId = QString::fromLatin1(kSelf);
        d.fetchCallState = [this](QString) -> QCoro::Task<std::optional<Json>> {
            if (catchUpPending && !readTimes.isEmpty()) {
                readTimes.append(clock.now().millisSince(startedAt));
                return catchUpPending->task();
            }
            readTimes.append(clock.now().millisSince(startedAt));
            std::optional<Json> answer = stateAnswers.isEmpty() ? stateAnswer : stateAnswers.takeFirst();
            return [](std::optional<Json> a) -> QCoro::Task<std::optional<Json>> { co_return a; }(answer);
        };
        d.callRecord = [this](QString) -> QCoro::Task<std::optional<Json>> {
            ++recordReads;
            co_return recordAnswer;
        };
        d.leaveCall = [this](QString id) -> QCoro::Task<void> {
            left.append(id);
            co_return;
        };
        d.joinMedia = [this](QString) -> QCoro::Task<CallMediaJoinResult> {
            ++joins;
            if (joinAnswer)
                return [](CallMediaJoinResult r) -> QCoro::Task<CallMediaJoinResult> { co_return r; }(*joinAnswer);
            return joinPending.task();
        };
        d.followCallEvents = [this](std::function<void(const QString&, const Json&)> listener) {
            events = std::move(listener);
            return std::function<void()>([this] { events = nullptr; });
        };
        d.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { reconnect = nullptr; });
        };
        d.followConnectivity = [this](std::function<void(const ConnectivityResults&)> sink) {
            connectivity = std::move(sink);
            return std::function<void()>([this] { connectivity = nullptr; });
        };
        d.analytics = [this](const QString& event, const Json&) { analytics.append(event); };
        d.startRingback = [this] { ++ringbackStarted; };
        d.stopRingback = [this] { ++ringbackStopped; };
        d.closeSurface = [this] { ++surfaceClosed; };
        d.debugLine = [this](const QString& line) { debug.append(line); };
        d.showAnalysisProgress = [this] { ++analysisShown; };
        return d;
    }

    CallPageArgs answered(bool withCredentials)
    {
        CallPageArgs args;
        args.callId = QStringLiteral("call_ABC");
        args.chatRoom.id = QStringLiteral("room-1");
        args.participants = {person(QString::fromLatin1(kSelf), QStringLiteral("Mira")),
                             person(QStringLiteral("user-jo"), QStringLiteral("Jo"))};
        if (withCredentials)
            args.media = CallMediaCredentials{};
        return args;
    }
};

Json liveSnapshot(const char* serverTime, Json participants = Json::array())
{
    Json s = {{"session_id", "abc"}, {"status", "active"}, {"participants", participants}};
    if (serverTime)
        s["server_time"] = serverTime;
    return s;
}

TEST(CallPageClock, MinutesRunPastAnHourAndAnAbsentStartReadsZero)
{
    const Instant start = Instant::fromSeconds(1000);
    struct Case
    {
        std::optional<Instant> start;
        qint64 elapsedMs;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, 5000, "00:00"},        {start, 0, "00:00"},        {start, 59999, "00:59"},
        {start, 60000, "01:00"},              {start, (75 * 60 + 3) * 1000, "75:03"},
        {start, 100 * 60 * 1000 + 999, "100:00"}, {start, -5000, "00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatCallClock(c.start, start.plusMillis(c.elapsedMs)), QString::fromLatin1(c.text)) << c.text;
}

TEST(CallPageState, AnsweredWithCredentialsNeverShowsPreJoinAndWithoutOnlyForTheFirstFrame)
{
    PageScript script;
    CallPageState withCredentials(script.answered(true), script.deps());
    EXPECT_TRUE(withCredentials.record().joinRequested);
    withCredentials.start();
    EXPECT_NE(withCredentials.phase(), CallPagePhase::preJoin);
    script.clock.advanceMs(0);
    EXPECT_EQ(withCredentials.phase(), CallPagePhase::waiting);
    EXPECT_EQ(withCredentials.record().callStatus, QStringLiteral("Joining call..."));

    PageScript other;
    CallPageState without(other.answered(false), other.deps());
    without.start();
    EXPECT_EQ(without.phase(), CallPagePhase::preJoin); // the first frame
    EXPECT_EQ(without.record().callStatus, QStringLiteral("Ready to start call"));
    other.clock.advanceMs(0);
    EXPECT_EQ(without.phase(), CallPagePhase::waiting);
    EXPECT_EQ(other.joins, 1);
    other.joinPending.complete(CallMediaJoinResult{true, true, nullptr, {}, {}});
    other.clock.advanceMs(0);
    EXPECT_TRUE(without.record().joined);
    EXPECT_EQ(without.record().callStatus, QStringLiteral("Connected to existing session"));
}

TEST(CallPageState, AFailedJoinReturnsToPreJoinWithItsTextAndStartCallJoinsAgain)
{
    PageScript script;
    CallPageState page(script.answered(true), script.deps());
    QList<std::pair<QString, QString>> dialogs;
    QObject::connect(&page, &CallPageState::dialogRequested, &page,
                     [&dialogs](const QString& title, const QString& message) { dialogs.append({title, message}); });
    page.start();
    script.clock.advanceMs(0);
    script.joinPending.complete(CallMediaJoinResult{});
    script.clock.advanceMs(0);

    EXPECT_EQ(page.phase(), CallPagePhase::preJoin);
    const QString failure = QStringLiteral("Couldn't connect to the call. Check your connection and try again.");
    EXPECT_EQ(page.record().callStatus, failure);
    EXPECT_FALSE(page.record().connecting);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first(), std::make_pair(QStringLiteral("Connection Issue"), failure));
    EXPECT_EQ(page.record().sessionId, QStringLiteral("call_ABC")); // kept for another try

    // A refusal told by its own text shows no dialog.
    script.joinAnswer = CallMediaJoinResult{false, false, nullptr, QStringLiteral("Another call is already active"), {}};
    page.startCallPressed();
    EXPECT_EQ(page.record().callStatus, QStringLiteral("Another call is already active"));
    EXPECT_EQ(dialogs.size(), 1);

    script.joinAnswer = CallMediaJoinResult{true, false, nullptr, {}, {}};
    page.startCallPressed();
    EXPECT_TRUE(page.record().joined);
    EXPECT_EQ(page.record().callStatus, QStringLiteral("Connected"));
    page.startCallPressed(); // joined: nothing more
    EXPECT_EQ(script.joins, 3);
}

TEST(CallPageState, AJoinAnsweredAfterTheEndOrTheDestructionTouchesNothing)
{
    PageScript script;
    auto page = std::make_unique<CallPageState>(script.answered(true), script.deps());
    page->start();
    script.clock.advanceMs(0);
    page->dispose();
    script.joinPending.complete(CallMediaJoinResult{true, false, nullptr, {}, {}});
    script.clock.advanceMs(0);
    EXPECT_FALSE(page->record().joined);
    EXPECT_TRUE(script.analytics.isEmpty());

    PageScript gone;
    page = std::make_unique<CallPageState>(gone.answered(true), gone.deps());
    page->start();
    gone.clock.advanceMs(0);
    page.reset();
    gone.joinPending.complete(CallMediaJoinResult{true, false, nullptr, {}, {}});
    gone.clock.advanceMs(0);
    EXPECT_TRUE(gone.analytics.isEmpty());
    EXPECT_FALSE(gone.registry.sessions().contains(QStringLiteral("call_ABC")));
}

TEST(CallPageState, PhasesFollowTheirPrecedence)
{
    PageScript script;
    CallPageArgs outgoing = script.answered(false);
    outgoing.isOutgoingCall = true;
    CallPageState page(outgoing, script.deps());
    page.start();
    EXPECT_EQ(page.phase(), CallPagePhase::ringing);
    EXPECT_EQ(script.ringbackStarted, 1);

    // The first remote ends the ring and starts the clock.
    page.update([](CallPageRecord& r) {
        r.remotes.append(RemoteParticipantState::fromPeer(QStringLiteral("jo-media"), {}, QStringLiteral("Jo"),
                                                          QStringLiteral("user-jo")));
    });
    page.beginCall();
    EXPECT_EQ(page.phase(), CallPagePhase::inCall);
    EXPECT_EQ(script.ringbackStopped, 1);
    EXPECT_EQ(script.registry.startTime(QStringLiteral("call_ABC")), script.clock.now());

    page.update([](CallPageRecord& r) { r.remotes.clear(); });
    EXPECT_EQ(page.phase(), CallPagePhase::waiting); // alone
    page.update([](CallPageRecord& r) { r.screenSharing = true; });
    EXPECT_EQ(page.phase(), CallPagePhase::inCall); // an own screen share shows the call view

    page.update([](CallPageRecord& r) { r.joinRequested = false; });
    EXPECT_EQ(page.phase(), CallPagePhase::preJoin);
    page.update([](CallPageRecord& r) { r.outcome = CallOutcome{}; });
    EXPECT_EQ(page.phase(), CallPagePhase::outcome);
    page.leave();
    EXPECT_EQ(page.phase(), CallPagePhase::ended); // black whatever else is set
    EXPECT_EQ(page.record().durationText, QStringLiteral("00:00"));
    EXPECT_EQ(script.surfaceClosed, 1);
    page.leave();
    EXPECT_EQ(script.surfaceClosed, 1);
}

TEST(CallPageState, TheDurationTicksEachSecondAndAReopenedCallTakesTheRegistrysStart)
{
    PageScript script;
    const QString id = QStringLiteral("call_ABC");
    script.registry.setStartTime(id, script.clock.now().plusMillis(-(75 * 60 + 3) * 1000));
    script.registry.sessions().add(id);
    script.registry.setScreenSharing(id, true);
    script.registry.setMuteState(id, true);
    CallPageState page(script.answered(true), script.deps());
    page.start();
    EXPECT_EQ(page.record().durationText, QStringLiteral("75:03"));
    EXPECT_TRUE(page.record().screenSharing);
    EXPECT_TRUE(page.record().muted);
    script.clock.advanceMs(2000);
    EXPECT_EQ(page.record().durationText, QStringLiteral("75:05"));

    // A reopened call does not start its clock again.
    page.beginCall();
    EXPECT_EQ(page.record().durationText, QStringLiteral("75:05"));

    page.dispose();
    script.clock.advanceMs(5000);
    EXPECT_EQ(page.record().durationText, QStringLiteral("75:05")); // nothing runs after the end
}

TEST(CallPageState, ChangesAreToldOnceATurn)
{
    PageScript script;
    CallPageState page(script.answered(true), script.deps());
    int changes = 0;
    QObject::connect(&page, &CallPageState::changed, &page, [&changes] { ++changes; });
    page.start();
    script.clock.advanceMs(0);
    changes = 0;
    page.toggleCallPeople();
    page.toggleCallChat();
    page.setMinimized(true);
    EXPECT_EQ(changes, 0);
    script.clock.advanceMs(0);
    EXPECT_EQ(changes, 1);
    // One side panel at a time.
    EXPECT_FALSE(page.record().peopleOpen);
    EXPECT_TRUE(page.record().chatOpen);
    page.toggleCallTranscript();
    EXPECT_FALSE(page.record().chatOpen);
    EXPECT_TRUE(page.record().transcriptOpen);
}

TEST(CallPageState, ToastsNumberThemselvesFromZeroWhileMounted)
{
    PageScript script;
    CallPageState page(script.answered(true), script.deps());
    QStringList ids;
    QObject::connect(&page, &CallPageState::toastShown, &page, [&ids](const CallToast& toast) {
        ids.append(toast.id);
        EXPECT_EQ(toast.durationMs, 4000);
    });
    page.showCallToast(QStringLiteral("before the start"));
    page.start();
    page.showCallToast(QStringLiteral("one"));
    page.showCallToast(QStringLiteral("two"));
    page.dispose();
    page.showCallToast(QStringLiteral("after the end"));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("call-0"), QStringLiteral("call-1")}));
}

TEST(CallPageState, TheSignedInNameAndTheCallNameFallBackInOrder)
{
    struct Case
    {
        std::optional<QString> userId;
        std::optional<QString> email;
        const char* name;
    };
    const Case cases[] = {
        {QStringLiteral("u"), QStringLiteral("mira.k@example.com"), "mira.k"},
        {QStringLiteral("u"), QStringLiteral("a@b@c"), "a"},
        {QStringLiteral("u"), std::nullopt, "You"},
        {std::nullopt, QStringLiteral("mira@example.com"), "You"},
    };
    for (const Case& c : cases) {
        PageScript script;
        CallPageDeps deps = script.deps();
        deps.userId = c.userId;
        deps.email = c.email;
        CallPageState page(script.answered(true), std::move(deps));
        EXPECT_EQ(page.signedInName(), QString::fromLatin1(c.name)) << c.name;
    }

    PageScript script;
    CallPageArgs args = script.answered(true);
    args.chatRoom.name = QStringLiteral("Design");
    CallPageState page(args, script.deps());
    EXPECT_EQ(page.callName(), QStringLiteral("Design"));
    page.update([](CallPageRecord& r) { r.callRoomTitle = QStringLiteral("Design review"); });
    EXPECT_EQ(page.callName(), QStringLiteral("Design review"));
    page.update([](CallPageRecord& r) { r.meetingTitle = QStringLiteral("Weekly"); });
    EXPECT_EQ(page.callName(), QStringLiteral("Weekly"));
}

// What the page's header and pill call the call when nothing names it: an untitled group room is a
// "Group Call", a direct room is its other person, blank titles count as none.
TEST(CallPageState, ACallInARoomWithoutATitleIsNamedByItsRoomsKind)
{
    struct Case
    {
        const char* name;
        ChatRoomType type;
        std::optional<QString> roomName;
        std::optional<QString> meetingTitle;
        const char* expected;
    };
    const Case cases[] = {
        {"untitled group", ChatRoomType::group, std::nullopt, std::nullopt, "Group Call"},
        {"group with a blank title", ChatRoomType::group, QStringLiteral("  "), std::nullopt, "Group Call"},
        {"titled group", ChatRoomType::group, QStringLiteral("Launch"), std::nullopt, "Launch"},
        {"direct room", ChatRoomType::direct, std::nullopt, std::nullopt, "Jo"},
        {"direct room with a stored name", ChatRoomType::direct, QStringLiteral("dm-room-1"), std::nullopt, "Jo"},
        {"blank meeting title", ChatRoomType::direct, std::nullopt, QStringLiteral(""), "Jo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageScript script;
        CallPageDeps deps = script.deps();
        deps.userId = QString::fromLatin1(kSelf);
        CallPageArgs args = script.answered(true);
        args.chatRoom.type = c.type;
        args.chatRoom.name = c.roomName;
        CallPageState page(args, std::move(deps));
        if (c.meetingTitle)
            page.update([&c](CallPageRecord& r) { r.meetingTitle = c.meetingTitle; });
        EXPECT_EQ(page.callName(), QString::fromLatin1(c.expected));
    }
}

TEST(CallPageState, DetachingSendsLeaveForARunningCallOnly)
{
    PageScript script;
    CallPageState page(script.answered(true), script.deps());
    page.start();
    page.appLifecycleChanged(AppLifecycle::paused);
    EXPECT_TRUE(script.left.isEmpty());
    page.appLifecycleChanged(AppLifecycle::detached);
    EXPECT_EQ(script.left, QStringList{QStringLiteral("abc")});

    page.leave(); // leaving tells the backend itself
    EXPECT_EQ(script.left.size(), 2);
    page.appLifecycleChanged(AppLifecycle::detached);
    EXPECT_EQ(script.left.size(), 2); // ended: nothing more

    PageScript placing;
    CallPageArgs outgoing = placing.answered(false);
    outgoing.callId.clear();
    outgoing.isOutgoingCall = true;
    CallPageState unplaced(outgoing, placing.deps());
    unplaced.start();
    unplaced.appLifecycleChanged(AppLifecycle::detached);
    EXPECT_TRUE(placing.left.isEmpty());
}

TEST(CallPageSession, AReadFailingFourTimesBacksOffAndNeverSubscribes)
{
    PageScript script;
    CallPageState page(script.answered(true), script.deps());
    page.start();
    script.clock.advanceMs(5000);
    EXPECT_EQ(script.readTimes, (QList<qint64>{0, 400, 1400, 3400}));
    EXPECT_EQ(script.debug.filter(QStringLiteral("no call state")),
              QStringList{QStringLiteral(
                  "[call] no call state for abc after 4 attempts - call-ended updates will not arrive")});
    EXPECT_FALSE(page.sessionBinding().isSubscribed());
    EXPECT_FALSE(script.events);
    EXPECT_FALSE(script.reconnect);
}

TEST(CallPageSession, AReadAnsweredOnItsThirdTrySubscribesAndStopsAtTheEnd)
{
    PageScript script;
    script.stateAnswers = {std::nullopt, std::nullopt,
                           Json{{"session_pk", 42}, {"chat_room_id", "room-9"}, {"participants", Json::array()}}};
    CallPageState page(script.answered(true), script.deps());
    page.start();
    script.clock.advanceMs(2000);
    EXPECT_EQ(script.readTimes, (QList<qint64>{0, 400, 1400}));
    EXPECT_TRUE(page.sessionBinding().isSubscribed());
    EXPECT_EQ(page.record().sessionPk, QStringLiteral("42"));
    EXPECT_EQ(page.record().callChatRoomId, QStringLiteral("room-9"));
    ASSERT_TRUE(script.reconnect);
    page.dispose();
    EXPECT_FALSE(script.events);
    EXPECT_FALSE(script.reconnect);
}

TEST(CallPageSession, AnEndedFirstReadNeverSubscribes)
{
    PageScript script;
    script.stateAnswer = Json{{"status", "ended"}, {"session_pk", "7"}};
    CallPageState page(script.answered(true), script.deps());
    page.start();
    EXPECT_EQ(page.record().sessionPk, QStringLiteral("7"));
    EXPECT_FALSE(page.sessionBinding().isSubscribed());
}

TEST(CallPageSession, LatestRowPerUserComparesJoinTimesAsInstants)
{
    struct Case
    {
        const char* name;
        Json participants;
        const char* keptMark;
    };
    const auto mark = [](const char* m) { return Json{{"display_name", m}}; };
    const Case cases[] = {
        {"later joined_at wins",
         Json::array({row("u", "2024-05-01T10:00:00Z", mark("a")), row("u", "2024-05-01T10:05:00Z", mark("b"))}), "b"},
        {"a later row with an earlier joined_at is ignored",
         Json::array({row("u", "2024-05-01T10:05:00Z", mark("a")), row("u", "2024-05-01T10:00:00Z", mark("b"))}), "a"},
        {"equal texts: the later row",
         Json::array({row("u", "2024-05-01T10:00:00Z", mark("a")), row("u", "2024-05-01T10:00:00Z", mark("b"))}), "b"},
        // 11:00+02:00 is 09:00Z: earlier, though its text sorts after.
        {"offsets compare by instant",
         Json::array({row("u", "2024-05-01T10:00:00Z", mark("a")), row("u", "2024-05-01T11:00:00+02:00", mark("b"))}),
         "a"},
        {"unparsable: text order",
         Json::array({row("u", "later", mark("a")), row("u", "earlier", mark("b"))}), "a"},
        {"missing counts as the empty text",
         Json::array({row("u", "2024-05-01T10:00:00Z", mark("a")), row("u", nullptr, mark("b"))}), "a"},
    };
    for (const Case& c : cases) {
        const auto rows = CallPageSession::latestRowsByUser(Json{{"participants", c.participants}});
        ASSERT_EQ(rows.size(), 1) << c.name;
        EXPECT_EQ(rows.value(QStringLiteral("u"))["display_name"], c.keptMark) << c.name;
    }

    const Json mixed = {{"participants", Json::array({Json(3), Json{{"user_id", ""}}, Json{{"joined_at", "x"}},
                                                      row("a", "2024-05-01T10:00:00Z"),
                                                      row("b", "2024-05-01T10:00:00Z", {{"left_at", "x"}})})}};
    const auto rows = CallPageSession::latestRowsByUser(mixed);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(CallPageSession::activeUserIds(rows), QSet<QString>{QStringLiteral("a")});
    EXPECT_TRUE(CallPageSession::latestRowsByUser(Json{{"status", "active"}}).isEmpty());
}

TEST(CallPageSession, SnapshotsApplyInServerTimeOrderAndOnlyForThisCall)
{
    PageScript script;
    script.stateAnswer = liveSnapshot("2024-05-01T10:00:10Z");
    CallPageState page(script.answered(true), script.deps());
    page.start();
    ASSERT_TRUE(script.events);

    const Json held = Json::array({row("user-jo", "2024-05-01T10:00:00Z", {{"on_hold", true}})});
    // Earlier than the first read: nothing changes, not even the held users.
    script.events(QStringLiteral("calls.session"), liveSnapshot("2024-05-01T10:00:05Z", held));
    EXPECT_TRUE(page.record().heldUserIds.isEmpty());
    // Another call or another kind never reaches the page.
    Json otherCall = liveSnapshot("2024-05-01T10:00:20Z", held);
    otherCall["session_id"] = "other";
    script.events(QStringLiteral("calls.session"), otherCall);
    script.events(QStringLiteral("calls.ring"), liveSnapshot("2024-05-01T10:00:20Z", held));
    EXPECT_TRUE(page.record().heldUserIds.isEmpty());

    script.events(QStringLiteral("calls.session"), liveSnapshot("2024-05-01T10:00:20Z", held));
    EXPECT_EQ(page.record().heldUserIds, QSet<QString>{QStringLiteral("user-jo")});
    EXPECT_EQ(page.record().presentUserIds, QSet<QString>{QStringLiteral("user-jo")});
    const QString signature = page.record().rowSignatures.value(QStringLiteral("user-jo"));
    EXPECT_EQ(signature, QStringLiteral("|true||||"));

    // Without a server time a snapshot always applies.
    script.events(QStringLiteral("calls.session"), liveSnapshot(nullptr, Json::array()));
    EXPECT_TRUE(page.record().heldUserIds.isEmpty());
    EXPECT_FALSE(page.record().ended);
}

TEST(CallPageSession, WhenNobodyIsPresentAnyMoreTheAnalysisShowsForItsAssigneeAndAMeetingStays)
{
    struct Case
    {
        const char* name;
        bool sessionEnds;
        const char* assignee;
        bool meeting;
        int analysisShown;
        bool ended;
    };
    const Case cases[] = {
        {"the last person leaves, my analysis", false, kSelf, false, 1, false},
        {"the last person leaves, someone else's analysis", false, "user-jo", false, 0, false},
        {"the last person leaves a meeting", false, kSelf, true, 0, false},
        {"the session ends with nobody present", true, kSelf, false, 1, true},
        {"a meeting's session ends: its page stays", true, kSelf, true, 0, false},
    };
    for (const Case& c : cases) {
        PageScript script;
        script.stateAnswer = liveSnapshot("2024-05-01T10:00:00Z", Json::array({row("user-jo", "2024-05-01T10:00:00Z")}));
        script.recordAnswer = Json{{"analysis_assigned_to", c.assignee}};
        if (c.meeting)
            (*script.recordAnswer)["meeting"] = Json{{"title", "Standup"}};
        CallPageState page(script.answered(true), script.deps());
        page.start();
        ASSERT_TRUE(script.events) << c.name;
        EXPECT_EQ(page.record().presentUserIds, QSet<QString>{QStringLiteral("user-jo")});
        Json gone = liveSnapshot("2024-05-01T10:00:30Z",
                                 Json::array({row("user-jo", "2024-05-01T10:00:00Z", {{"left_at", "2024-05-01T10:00:29Z"}})}));
        if (c.sessionEnds)
            gone["status"] = "ended";
        script.events(QStringLiteral("calls.session"), gone);
        script.clock.advanceMs(1);
        EXPECT_EQ(script.analysisShown, c.analysisShown) << c.name;
        EXPECT_EQ(page.record().ended, c.ended) << c.name;
        EXPECT_EQ(script.surfaceClosed, c.ended ? 1 : 0) << c.name;
    }
}

TEST(CallPageSession, AnEndedSnapshotSettlesTheRingOrLeavesTheCallOnce)
{
    struct Case
    {
        bool ringing;
        const char* reason;
        std::optional<CallOutcomeType> outcome;
        bool ended;
    };
    const Case cases[] = {
        {true, "no_answer_timeout", CallOutcomeType::noAnswer, false},
        {true, "declined", CallOutcomeType::declined, false},
        {false, "hangup", std::nullopt, true},
    };
    for (const Case& c : cases) {
        PageScript script;
        script.stateAnswer = liveSnapshot("2024-05-01T10:00:00Z");
        CallPageArgs args = script.answered(true);
        args.isOutgoingCall = c.ringing;
        CallPageState page(args, script.deps());
        page.start();
        ASSERT_TRUE(script.events) << c.reason;
        Json ended = liveSnapshot("2024-05-01T10:00:30Z");
        ended["status"] = "ended";
        ended["end_reason"] = c.reason;
        script.events(QStringLiteral("calls.session"), ended);
        script.events(QStringLiteral("calls.session"), ended); // the end runs once
        EXPECT_EQ(page.record().ended, c.ended) << c.reason;
        EXPECT_EQ(script.surfaceClosed, c.ended ? 1 : 0) << c.reason;
        ASSERT_EQ(page.record().outcome.has_value(), c.outcome.has_value()) << c.reason;
        if (c.outcome) {
            EXPECT_EQ(page.record().outcome->type, *c.outcome);
            EXPECT_EQ(page.phase(), CallPagePhase::outcome);
            EXPECT_FALSE(page.record().outgoingRinging);
        }
    }
}

TEST(CallPageState, OutcomeHeadlinesNameTheCalleeOrFallBack)
{
    struct Case
    {
        CallOutcomeType type;
        const char* name;
        int callees;
        const char* headline;
    };
    const Case cases[] = {
        {CallOutcomeType::noAnswer, "Jo", 1, "No answer"},
        {CallOutcomeType::declined, " Jo ", 1, "Jo rejected the call"},
        {CallOutcomeType::declined, " ", 1, "Call rejected"},
        {CallOutcomeType::declined, "Design", 3, "Everyone rejected the call"},
        {CallOutcomeType::busy, "Jo", 1, "Jo is in another call"},
        {CallOutcomeType::busy, "", 1, "In another call"},
    };
    for (const Case& c : cases) {
        CallOutcome outcome;
        outcome.type = c.type;
        outcome.name = QString::fromLatin1(c.name);
        outcome.calleeCount = c.callees;
        EXPECT_EQ(callOutcomeHeadline(outcome), QString::fromLatin1(c.headline)) << c.headline;
    }
}

TEST(CallPageSession, AReconnectCatchesUpAndGivesUpAfterFiveSeconds)
{
    PageScript script;
    script.stateAnswer = liveSnapshot("2024-05-01T10:00:00Z");
    CallPageState page(script.answered(true), script.deps());
    page.start();
    ASSERT_TRUE(script.reconnect);

    script.catchUpPending.emplace();
    script.reconnect();
    script.clock.advanceMs(5000);
    // Too late: the answer is dropped.
    script.catchUpPending->complete(
        liveSnapshot("2024-05-01T10:01:00Z", Json::array({row("user-jo", "x", {{"on_hold", true}})})));
    script.clock.advanceMs(0);
    EXPECT_TRUE(page.record().heldUserIds.isEmpty());

    script.catchUpPending.emplace();
    script.reconnect();
    script.catchUpPending->complete(
        liveSnapshot("2024-05-01T10:01:00Z", Json::array({row("user-jo", "x", {{"on_hold", true}})})));
    script.clock.advanceMs(0);
    EXPECT_EQ(page.record().heldUserIds, QSet<QString>{QStringLiteral("user-jo")});
}

TEST(CallPageSession, TheSessionRecordIsReadOnceUnlessTheReadFailed)
{
    PageScript script;
    CallPageState page(script.answered(true), script.deps());
    page.start();
    test::waitForTask(page.sessionBinding().startCallSession());
    EXPECT_EQ(script.recordReads, 1);
    EXPECT_FALSE(page.record().sessionFetchStarted); // no answer: a later call reads again

    // A record the model refuses is no answer either.
    script.recordAnswer = Json{{"pk", "9"}, {"call_id", 12}, {"status", "active"}};
    test::waitForTask(page.sessionBinding().startCallSession());
    EXPECT_FALSE(page.record().sessionFetchStarted);
    EXPECT_FALSE(page.record().callSession.has_value());

    script.recordAnswer = Json{{"pk", "9"}, {"call_id", "abc"}, {"caller_id", "user-jo"}, {"status", "active"}};
    test::waitForTask(page.sessionBinding().startCallSession());
    test::waitForTask(page.sessionBinding().startCallSession());
    EXPECT_EQ(script.recordReads, 3);
    ASSERT_TRUE(page.record().callSession.has_value());
    EXPECT_EQ(page.record().callSession->sessionId, QStringLiteral("abc"));
}

// --- engine binding, over the scripted media client ---

// The client outlives the registry, which may still hold engines over it.
struct MediaClientHolder
{
    ScriptedMediaClient client;
};

struct EngineScript : MediaClientHolder, PageScript
{
    std::shared_ptr<CallMediaEngine> makeEngine()
    {
        CallMediaEngine::Deps deps{client, clock, clock, {}, {}};
        return std::make_shared<CallMediaEngine>(
            QStringLiteral("abc"),
            CallMediaCredentials{QStringLiteral("wss://media.test"), QStringLiteral("room-1"), QStringLiteral("t1"),
                                 QStringLiteral("me")},
            CallMediaRefresh{}, std::move(deps));
    }

    std::shared_ptr<CallMediaEngine> joinedEngine()
    {
        auto engine = makeEngine();
        auto joined = test::followTask(engine->join(false, true));
        EXPECT_TRUE(test::pumpUntil([&] { return joined->done; }));
        return engine;
    }
};

// A remote joins or leaves the engine's room, as the media service tells it.
void remoteJoins(ScriptedMediaClient& client, const QString& identity)
{
    ScriptedMediaRoom* room = client.room();
    ASSERT_NE(room, nullptr);
    MediaRemoteParticipant person;
    person.identity = identity;
    person.name = identity.toUpper();
    person.microphoneEnabled = true;
    room->participants.append(person);
    MediaRoomEvent event;
    event.kind = MediaRoomEvent::Kind::participantConnected;
    event.identity = identity;
    room->play(event);
}

void remoteLeaves(ScriptedMediaClient& client, const QString& identity)
{
    ScriptedMediaRoom* room = client.room();
    ASSERT_NE(room, nullptr);
    room->participants.removeIf([&identity](const MediaRemoteParticipant& p) { return p.identity == identity; });
    MediaRoomEvent event;
    event.kind = MediaRoomEvent::Kind::participantDisconnected;
    event.identity = identity;
    room->play(event);
}

TEST(CallPageEngine, ReopeningARunningCallReusesItsEngineWithoutASecondStart)
{
    EngineScript script;
    const QString id = QStringLiteral("call_ABC");
    const auto running = script.joinedEngine();
    ASSERT_TRUE(running->isConnected());
    script.registry.setEngine(id, callEnginePeers(running));
    script.registry.sessions().add(id);

    CallPageState page(script.answered(false), script.deps());
    page.start();
    script.clock.advanceMs(0);
    EXPECT_TRUE(page.record().joined);
    EXPECT_EQ(page.record().callStatus, QStringLiteral("Connected to existing session"));
    EXPECT_EQ(script.joins, 0);
    EXPECT_TRUE(script.analytics.isEmpty());
    EXPECT_EQ(page.engineBinding().engine(), running);

    // Its events reach the page.
    remoteJoins(script.client, QStringLiteral("jo"));
    test::drainEvents();
    ASSERT_EQ(page.record().remotes.size(), 1);
    EXPECT_EQ(page.record().remotes.first().displayName, QStringLiteral("JO"));
    EXPECT_EQ(page.phase(), CallPagePhase::inCall);
}

TEST(CallPageEngine, AFreshJoinIsKeptInTheRegistryAndStartsOnce)
{
    EngineScript script;
    const auto fresh = script.makeEngine();
    script.joinAnswer = CallMediaJoinResult{true, false, fresh, {}, {}};
    CallPageState page(script.answered(true), script.deps());
    page.start();
    script.clock.advanceMs(0);
    EXPECT_EQ(page.record().callStatus, QStringLiteral("Connected"));
    EXPECT_EQ(script.analytics, QStringList{QStringLiteral("call_started")});
    EXPECT_EQ(registryEngine(script.registry, QStringLiteral("call_ABC")), fresh);
    EXPECT_TRUE(script.registry.sessions().contains(QStringLiteral("call_ABC")));
}

TEST(CallPageEngine, ADisconnectedRegistryEngineIsLeftBeforeAFreshJoin)
{
    EngineScript script;
    const QString id = QStringLiteral("call_ABC");
    const auto stranded = script.makeEngine(); // never connected
    script.registry.setEngine(id, callEnginePeers(stranded));
    script.registry.sessions().add(id);
    const auto fresh = script.makeEngine();
    script.joinAnswer = CallMediaJoinResult{true, false, fresh, {}, {}};

    CallPageState page(script.answered(true), script.deps());
    page.start();
    script.clock.advanceMs(0);
    test::drainEvents();
    EXPECT_EQ(script.joins, 1);
    EXPECT_TRUE(stranded->hasLeft());
    EXPECT_EQ(registryEngine(script.registry, id), fresh);
    EXPECT_EQ(page.record().callStatus, QStringLiteral("Connected"));
}

TEST(CallPageEngine, AWeakConnectionIsToldAfterSixSecondsOncePerSpell)
{
    EngineScript script;
    const auto engine = script.makeEngine();
    script.joinAnswer = CallMediaJoinResult{true, false, engine, {}, {}};
    CallPageState page(script.answered(true), script.deps());
    QStringList toasts;
    QObject::connect(&page, &CallPageState::toastShown, &page,
                     [&toasts](const CallToast& toast) { toasts.append(toast.message); });
    page.start();
    script.clock.advanceMs(0);

    // Poor for five seconds, then good: nothing.
    Q_EMIT engine->mediaEvent(CallLocalQualityChanged{CallNetworkQuality::poor});
    script.clock.advanceMs(5000);
    Q_EMIT engine->mediaEvent(CallLocalQualityChanged{CallNetworkQuality::good});
    script.clock.advanceMs(5000);
    EXPECT_TRUE(toasts.isEmpty());

    // Poor (then lost: the same spell) for six seconds and more: one toast.
    Q_EMIT engine->mediaEvent(CallLocalQualityChanged{CallNetworkQuality::poor});
    script.clock.advanceMs(3000);
    Q_EMIT engine->mediaEvent(CallLocalQualityChanged{CallNetworkQuality::lost});
    script.clock.advanceMs(3000);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Your connection is weak. Audio may cut out.")});
    script.clock.advanceMs(20000);
    EXPECT_EQ(toasts.size(), 1);

    // A new spell after recovering is told again.
    Q_EMIT engine->mediaEvent(CallLocalQualityChanged{CallNetworkQuality::excellent});
    Q_EMIT engine->mediaEvent(CallLocalQualityChanged{CallNetworkQuality::poor});
    script.clock.advanceMs(6000);
    EXPECT_EQ(toasts.size(), 2);
}

TEST(CallPageEngine, ARemoteJoiningWhileRingingEndsTheRingAndStartsTheClock)
{
    EngineScript script;
    const auto engine = script.joinedEngine();
    script.joinAnswer = CallMediaJoinResult{true, false, engine, {}, {}};
    CallPageArgs outgoing = script.answered(false);
    outgoing.isOutgoingCall = true;
    CallPageState page(outgoing, script.deps());
    page.start();
    script.clock.advanceMs(0);
    ASSERT_EQ(page.phase(), CallPagePhase::ringing);
    script.clock.advanceMs(10000);
    EXPECT_FALSE(page.record().callStartedAt.has_value()); // no clock while it rings

    remoteJoins(script.client, QStringLiteral("jo"));
    test::drainEvents();
    EXPECT_FALSE(page.record().outgoingRinging);
    EXPECT_EQ(page.record().callStartedAt, script.clock.now());
    EXPECT_EQ(script.ringbackStopped, 1);
    EXPECT_EQ(page.phase(), CallPagePhase::inCall);
    script.clock.advanceMs(3000);
    EXPECT_EQ(page.record().durationText, QStringLiteral("00:03"));

    remoteLeaves(script.client, QStringLiteral("jo"));
    test::drainEvents();
    EXPECT_TRUE(page.record().remotes.isEmpty());
    remoteJoins(script.client, QStringLiteral("jo"));
    test::drainEvents();
    EXPECT_EQ(page.record().remotes.size(), 1);
    EXPECT_EQ(page.record().callStartedAt, script.clock.now().plusMillis(-3000)); // the clock keeps its start
}

TEST(CallPageEngine, ConnectionChangesAndTheMediaEndBecomeStatusAndPhase)
{
    EngineScript script;
    const auto engine = script.makeEngine();
    script.joinAnswer = CallMediaJoinResult{true, false, engine, {}, {}};
    CallPageState page(script.answered(true), script.deps());
    QStringList dialogs;
    QObject::connect(&page, &CallPageState::dialogRequested, &page,
                     [&dialogs](const QString&, const QString& message) { dialogs.append(message); });
    page.start();
    script.clock.advanceMs(0);

    Q_EMIT engine->mediaEvent(CallConnectionChanged{CallMediaConnection::reconnecting});
    EXPECT_TRUE(page.record().reconnecting);
    EXPECT_EQ(page.record().callStatus, QStringLiteral("Reconnecting..."));
    Q_EMIT engine->mediaEvent(CallConnectionChanged{CallMediaConnection::connected});
    EXPECT_FALSE(page.record().reconnecting);
    EXPECT_EQ(page.record().callStatus, QStringLiteral("Connected"));

    // A disconnect is kept for the banner until the media reconnects or comes back.
    page.update([](CallPageRecord& r) { r.everConnected = true; });
    Q_EMIT engine->mediaEvent(CallConnectionChanged{CallMediaConnection::disconnected});
    EXPECT_TRUE(page.record().mediaDisconnected);
    EXPECT_TRUE(page.chromeViews().banner().disconnected);
    Q_EMIT engine->mediaEvent(CallConnectionChanged{CallMediaConnection::reconnecting});
    EXPECT_FALSE(page.chromeViews().banner().disconnected);
    Q_EMIT engine->mediaEvent(CallConnectionChanged{CallMediaConnection::disconnected});
    Q_EMIT engine->mediaEvent(CallConnectionChanged{CallMediaConnection::connected});
    EXPECT_FALSE(page.chromeViews().banner().disconnected);
    EXPECT_FALSE(page.chromeViews().banner().reconnecting);

    Q_EMIT engine->mediaEvent(CallMediaEnded{CallMediaEndReason::connectionLost});
    EXPECT_EQ(page.phase(), CallPagePhase::preJoin);
    EXPECT_EQ(page.record().callStatus, QStringLiteral("The call lost its connection. Please join again."));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("The call lost its connection. Please join again.")});

    Q_EMIT engine->mediaEvent(CallMediaEnded{CallMediaEndReason::roomEnded});
    EXPECT_EQ(page.phase(), CallPagePhase::ended);
    EXPECT_EQ(script.surfaceClosed, 1);
}

TEST(CallPageEngine, DropsAndTheWorstQualityAreKeptAndAJoinElsewhereSendsNoLeave)
{
    EngineScript script;
    const auto engine = script.makeEngine();
    script.joinAnswer = CallMediaJoinResult{true, false, engine, {}, {}};
    CallPageState page(script.answered(true), script.deps());
    page.start();
    script.clock.advanceMs(0);
    ASSERT_TRUE(page.record().joined);

    // Two spells of reconnecting, the second told twice: two drops.
    for (const CallMediaConnection next : {CallMediaConnection::reconnecting, CallMediaConnection::connected,
                                           CallMediaConnection::reconnecting, CallMediaConnection::reconnecting,
                                           CallMediaConnection::connected})
        Q_EMIT engine->mediaEvent(CallConnectionChanged{next});
    EXPECT_EQ(page.record().connectionDrops, 2);
    for (const CallNetworkQuality quality : {CallNetworkQuality::good, CallNetworkQuality::poor,
                                             CallNetworkQuality::unknown, CallNetworkQuality::excellent})
        Q_EMIT engine->mediaEvent(CallLocalQualityChanged{quality});
    EXPECT_EQ(page.record().worstQuality, CallNetworkQuality::poor);

    Q_EMIT engine->mediaEvent(CallMediaEnded{CallMediaEndReason::joinedElsewhere});
    test::drainEvents();
    script.clock.advanceMs(0);
    EXPECT_TRUE(page.record().kickedElsewhere);
    EXPECT_EQ(page.phase(), CallPagePhase::ended);
    EXPECT_TRUE(script.left.isEmpty()); // the other device carries the call on
    EXPECT_EQ(script.surfaceClosed, 1);
}

TEST(CallPageState, TheCameraFollowsTheCallTypeUnlessTheRegistryHoldsAVideoState)
{
    struct Case
    {
        CallType type;
        std::optional<bool> stored;
        bool videoOff;
    };
    const Case cases[] = {
        {CallType::video, std::nullopt, false},
        {CallType::voice, std::nullopt, true},
        {CallType::video, true, true},
        {CallType::voice, false, false},
    };
    for (const Case& c : cases) {
        PageScript script;
        CallPageArgs args = script.answered(false);
        args.callType = c.type;
        if (c.stored)
            script.registry.setVideoState(args.callId, *c.stored);
        CallPageState page(args, script.deps());
        page.start();
        EXPECT_EQ(page.record().videoOff, c.videoOff) << int(c.type) << c.stored.value_or(-1);
    }
}

TEST(CallPageState, ASecondPageOfARunningCallRestoresItsStateAndKeepsOneClock)
{
    PageScript script;
    const QString id = QStringLiteral("call_ABC");
    const Instant began = script.clock.now().plusMillis(-65000);
    script.registry.setStartTime(id, began);
    script.registry.sessions().add(id);
    script.registry.setMuteState(id, true);
    script.registry.setVideoState(id, false);
    script.registry.setScreenSharing(id, true);
    auto first = std::make_unique<CallPageState>(script.answered(false), script.deps());
    first->start();
    first->setMinimized(true);
    first.reset(); // a minimised page goes without taking the call's entries

    CallPageArgs args = script.answered(false);
    args.callType = CallType::voice;
    CallPageState second(args, script.deps());
    second.start();
    EXPECT_TRUE(second.record().muted);
    EXPECT_FALSE(second.record().videoOff); // the registry's camera wins over a voice call's default
    EXPECT_TRUE(second.record().screenSharing);
    EXPECT_EQ(second.record().durationText, QStringLiteral("01:05"));
    // One tick a second: the clock's text changes once per second, never twice.
    int changes = 0;
    QObject::connect(&second, &CallPageState::changed, [&changes] { ++changes; });
    script.clock.advanceMs(0);
    changes = 0;
    script.clock.advanceMs(1000);
    EXPECT_EQ(second.record().durationText, QStringLiteral("01:06"));
    EXPECT_EQ(changes, 1);
    // Joining again later does not restart the clock either.
    second.beginCall();
    EXPECT_EQ(script.registry.startTime(id), std::optional<Instant>(began));
}

TEST(CallPageState, OnlyAChangeFromOneTransportToAnotherWhileJoinedRefreshesTheRoster)
{
    using R = ConnectivityResult;
    struct Case
    {
        const char* name;
        QList<ConnectivityResults> changes;
        bool joined;
        int refreshes;
    };
    const Case cases[] = {
        {"wifi to ethernet", {{R::wifi}, {R::ethernet}}, true, 1},
        {"first change", {{R::ethernet}}, true, 0},
        {"wifi to none to wifi", {{R::wifi}, {R::none}, {R::wifi}}, true, 0},
        {"wifi to none to ethernet", {{R::wifi}, {R::none}, {R::ethernet}}, true, 1},
        {"wifi to bluetooth", {{R::wifi}, {R::bluetooth}}, true, 0},
        {"not joined", {{R::wifi}, {R::ethernet}}, false, 0},
    };
    for (const Case& c : cases) {
        PageScript script;
        script.stateAnswer = liveSnapshot("2024-05-01T10:00:00Z");
        if (c.joined)
            script.joinAnswer = CallMediaJoinResult{true, false, nullptr, {}, {}};
        CallPageState page(script.answered(c.joined), script.deps());
        page.start();
        script.clock.advanceMs(0);
        test::drainEvents();
        ASSERT_EQ(page.record().joined, c.joined) << c.name;
        ASSERT_TRUE(script.connectivity) << c.name;
        const qsizetype before = script.readTimes.size();
        for (const ConnectivityResults& results : c.changes) {
            script.connectivity(results);
            test::drainEvents();
        }
        EXPECT_EQ(script.readTimes.size() - before, c.refreshes) << c.name;
        page.dispose();
        EXPECT_FALSE(script.connectivity) << c.name;
    }
    EXPECT_EQ(primaryTransport(ConnectivityResults{R::none, R::bluetooth, R::mobile, R::wifi}), R::mobile);
    EXPECT_FALSE(primaryTransport(std::nullopt));
}

TEST(CallPageState, APageWithoutItsOwnEngineLeavesWithTheRegistrysAndClearsTheCall)
{
    for (const bool minimized : {false, true}) {
        EngineScript script;
        const QString id = QStringLiteral("call_ABC");
        const auto running = script.joinedEngine();
        script.registry.setEngine(id, callEnginePeers(running));
        script.registry.sessions().add(id);
        script.registry.setMuteState(id, true);
        {
            CallPageState page(script.answered(false), script.deps());
            page.start(); // disposed before its first frame: it never took the engine
            page.setMinimized(minimized);
            page.dispose();
        }
        test::drainEvents();
        EXPECT_EQ(running->isConnected(), minimized) << minimized;
        EXPECT_EQ(script.registry.engine(id) != nullptr, minimized) << minimized;
        EXPECT_EQ(script.registry.sessions().contains(id), minimized) << minimized;
        EXPECT_EQ(script.registry.getMuteState(id), minimized) << minimized;
    }
}

} // namespace
} // namespace tolvik
