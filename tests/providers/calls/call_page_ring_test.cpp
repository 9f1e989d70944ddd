#include "providers/calls/call_page/call_page_ring.h"

#include "models/calls/call_deltas.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/supabase_call_service.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace page_ring_test {

constexpr const char* kSelf = "user-me";

ChatParticipant person(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

struct RingRig
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    std::function<QCoro::Task<std::optional<CallSession>>()> create;
    QList<std::pair<QString, qint64>> snacks;
    QStringList leaves;
    int overlayEnds = 0;
    int overlayRestores = 0;
    int ringbackStops = 0;
    int ringbackStarts = 0;
    QList<CallAgainRequest> callsAgain;
    std::optional<QString> recordedPath;
    std::optional<Instant> ringExpiry;
    bool destroyOnOverlayEnd = false;
    QList<CallVoiceMessage> sentVoice;
    // Each trace line as "feature: message", its fields, and the flushes, in order.
    QStringList traces;
    QList<Json> traceFields;
    int flushes = 0;
    int creates = 0;
    int rings = 0;
    // The ring request's reply: none, or thrown when `ringThrows`.
    bool ringThrows = false;
    std::unique_ptr<CallPageState> page;
    std::unique_ptr<CallPageRing> ring;

    void open(ChatRoomType type, QList<ChatParticipant> others, QString callId = {}, QString title = {})
    {
        CallPageArgs args;
        args.callId = callId;
        args.chatRoom.id = QStringLiteral("room-1");
        args.chatRoom.type = type;
        if (!title.isEmpty())
            args.chatRoom.name = title;
        args.participants = {person(kSelf, "Mira")};
        args.participants.append(others);
        args.isOutgoingCall = true;
        CallPageDeps d{clock, clock, registry};
        d.userId = QString::fromLatin1(kSelf);
        page = std::make_unique<CallPageState>(args, std::move(d));
        page->start();
        CallPageRingDeps r{clock, clock, QString::fromLatin1(kSelf)};
        r.createCall = [this](QString, CallType, QString, QStringList) {
            ++creates;
            return create();
        };
        r.newCallId = [] { return QStringLiteral("call_new"); };
        r.ringCallees = [this](QString) -> QCoro::Task<std::optional<CallRingOutcome>> {
            ++rings;
            if (ringThrows)
                throw std::runtime_error("ring reply lost");
            co_return CallRingOutcome{std::nullopt, ringExpiry};
        };
        r.trace = [this](const QString& feature, const QString& message, const Json& fields) {
            traces.append(feature + QStringLiteral(": ") + message);
            traceFields.append(fields);
        };
        r.flushTrace = [this] {
            traces.append(QStringLiteral("flush"));
            ++flushes;
        };
        r.startRingback = [this] { ++ringbackStarts; };
        r.stopRingback = [this] { ++ringbackStops; };
        r.endOverlayCall = [this] {
            ++overlayEnds;
            if (destroyOnOverlayEnd) {
                ring.reset();
                page.reset();
            }
        };
        r.restoreOverlay = [this] { ++overlayRestores; };
        r.startCall = [this](const CallAgainRequest& request) { callsAgain.append(request); };
        r.leaveChannel = [this](CallEndCause, CallEndSurface) -> QCoro::Task<void> {
            leaves.append(QStringLiteral("leave"));
            co_return;
        };
        r.snackBar = [this](const QString& text, qint64 ms) { snacks.append({text, ms}); };
        r.recorder.requestPermission = []() -> QCoro::Task<bool> { co_return true; };
        r.recorder.start = []() -> QCoro::Task<bool> { co_return true; };
        r.recorder.stop = [this]() -> QCoro::Task<std::optional<QString>> { co_return recordedPath; };
        r.recorder.recordedDurationMs = [] { return 4700; };
        r.recorder.fileSize = [](const QString&) { return 2048; };
        r.sendVoiceMessage = [this](CallVoiceMessage message) -> QCoro::Task<void> {
            sentVoice.append(message);
            co_return;
        };
        ring = std::make_unique<CallPageRing>(*page, std::move(r));
        ring->start();
    }
};

TEST(CallPageRing, ACreateRefusedAsBusyTellsTheCallerCancelsTheRingAndEndsTheOverlay)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")});
    rig.create = []() -> QCoro::Task<std::optional<CallSession>> {
        throw UserBusyException();
        co_return std::nullopt;
    };
    auto created = test::followTask(rig.ring->createCallSessionInBackground());
    ASSERT_TRUE(created->done);
    EXPECT_EQ(created->value, false);
    ASSERT_EQ(rig.snacks.size(), 1);
    EXPECT_EQ(rig.snacks[0].first, QStringLiteral("You are already in a call"));
    EXPECT_EQ(rig.snacks[0].second, 3000);
    EXPECT_FALSE(rig.page->record().outgoingRinging);
    EXPECT_GE(rig.ringbackStops, 1);
    EXPECT_EQ(rig.overlayEnds, 1);
    EXPECT_EQ(rig.leaves.size(), 1);
    EXPECT_FALSE(rig.ring->ringDeadlineArmed());

    // The overlay may take the page with it: the refusal is still told and the leave still runs.
    RingRig gone;
    gone.open(ChatRoomType::direct, {person("user-jo", "Jo")});
    gone.destroyOnOverlayEnd = true;
    gone.create = rig.create;
    auto ended = test::followTask(gone.ring->createCallSessionInBackground());
    ASSERT_TRUE(ended->done);
    EXPECT_FALSE(gone.page);
    EXPECT_EQ(gone.leaves.size(), 1);
    ASSERT_EQ(gone.snacks.size(), 1);
    EXPECT_EQ(gone.snacks[0].first, QStringLiteral("You are already in a call"));
}

TEST(CallPageRing, OtherCreateFailuresNameTheCalleeBusyOnlyWhenTheBackendSaysSo)
{
    const std::pair<const char*, const char*> cases[] = {
        {"User is already in another call", "The person you are calling is in another call"},
        {"callee BUSY", "The person you are calling is in another call"},
        {"socket closed", "Failed to start call. Please try again."},
    };
    for (const auto& [error, text] : cases) {
        RingRig rig;
        rig.open(ChatRoomType::direct, {person("user-jo", "Jo")});
        rig.create = [error = error]() -> QCoro::Task<std::optional<CallSession>> {
            throw std::runtime_error(error);
            co_return std::nullopt;
        };
        test::followTask(rig.ring->createCallSessionInBackground());
        ASSERT_EQ(rig.snacks.size(), 1) << error;
        EXPECT_EQ(rig.snacks[0].first, QString::fromLatin1(text)) << error;
    }
}

TEST(CallPageRing, ACreatedSessionRingsAndTheDeadlineSettlesNoAnswer)
{
    RingRig rig;
    rig.open(ChatRoomType::group, {person("user-jo", "Jo"), person("user-al", "Al")}, {}, "Design");
    rig.create = []() -> QCoro::Task<std::optional<CallSession>> {
        CallSession s;
        s.sessionId = QStringLiteral("call_new");
        co_return s;
    };
    test::followTask(rig.ring->createCallSessionInBackground());
    EXPECT_EQ(rig.page->record().sessionId, QStringLiteral("call_new"));
    // No ring port answered: the deadline is the default 45 s.
    rig.ring->armRingDeadline(std::nullopt);
    rig.clock.advanceMs(44999);
    EXPECT_FALSE(rig.page->record().outcome);
    rig.clock.advanceMs(1);
    ASSERT_TRUE(rig.page->record().outcome);
    EXPECT_EQ(rig.page->record().outcome->type, CallOutcomeType::noAnswer);
    EXPECT_EQ(rig.page->record().outcome->name, QStringLiteral("Design"));
    EXPECT_EQ(rig.page->record().outcome->calleeCount, 2);
    EXPECT_EQ(callOutcomeHeadline(*rig.page->record().outcome), QStringLiteral("No answer"));

    RingRig untitled;
    untitled.open(ChatRoomType::group, {person("user-jo", "Jo")}, QStringLiteral("call_x"));
    untitled.ring->handleRingingTimeout();
    EXPECT_EQ(untitled.page->record().outcome->name, QStringLiteral("Group Call"));
}

// Minimised while it rang: the outcome brings the call back in full instead of leaving its pill.
TEST(CallPageRing, AnOutcomeWhileMinimisedBringsTheCallBack)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_x"));
    rig.page->setMinimized(true);
    rig.ring->handleRingingTimeout();
    ASSERT_TRUE(rig.page->record().outcome);
    EXPECT_FALSE(rig.page->record().minimized);
    EXPECT_EQ(rig.overlayRestores, 1);

    RingRig shown;
    shown.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_y"));
    shown.ring->handleRingingTimeout();
    EXPECT_EQ(shown.overlayRestores, 0) << "a call page in full is left as it is";
}

TEST(CallPageRing, DeclinedAndBusySignalsSettleOnlyForThisCall)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_AbC"));
    rig.ring->onCallDeclined(CallDeclinedDelta{QStringLiteral("call_other")});
    EXPECT_FALSE(rig.page->record().outcome);
    rig.ring->onCallDeclined(CallDeclinedDelta{QStringLiteral("CALL_abc")});
    ASSERT_TRUE(rig.page->record().outcome);
    EXPECT_EQ(callOutcomeHeadline(*rig.page->record().outcome), QStringLiteral("Jo rejected the call"));
    // Settled once: a later busy signal changes nothing.
    rig.ring->onCalleeBusy(QStringLiteral("call_AbC"));
    EXPECT_EQ(rig.page->record().outcome->type, CallOutcomeType::declined);

    RingRig busy;
    busy.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_AbC"));
    busy.ring->onCalleeBusy(QStringLiteral("call_abc")); // not the exact id
    EXPECT_FALSE(busy.page->record().outcome);
    busy.ring->onCalleeBusy(QStringLiteral("call_AbC"));
    EXPECT_EQ(callOutcomeHeadline(*busy.page->record().outcome), QStringLiteral("Jo is in another call"));

    RingRig everyone;
    everyone.open(ChatRoomType::group, {person("user-jo", "Jo"), person("user-al", "Al")}, QStringLiteral("call_g"));
    everyone.ring->onCallDeclined(CallDeclinedDelta{QStringLiteral("g")});
    EXPECT_EQ(callOutcomeHeadline(*everyone.page->record().outcome), QStringLiteral("Everyone rejected the call"));
}

TEST(CallPageRing, EachAlertingCalleeRestartsTheRingback)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_abc"));
    const int before = rig.ringbackStarts;
    rig.ring->onCalleeRinging(CallRingingDelta{QStringLiteral("abc")});
    rig.ring->onCalleeRinging(CallRingingDelta{QStringLiteral("call_ABC")});
    rig.ring->onCalleeRinging(CallRingingDelta{QStringLiteral("other")});
    EXPECT_EQ(rig.ringbackStarts - before, 2);
    EXPECT_TRUE(rig.page->record().calleeAlerting);
}

TEST(CallPageRing, CallAgainStartsANewOutgoingCallToTheSamePeople)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_abc"));
    rig.ring->settleOutcome(CallOutcomeType::noAnswer);
    rig.ring->callAgain();
    EXPECT_EQ(rig.overlayEnds, 1);
    ASSERT_EQ(rig.callsAgain.size(), 1);
    EXPECT_EQ(rig.callsAgain[0].participants.size(), 2);
    EXPECT_EQ(rig.callsAgain[0].chatRoom.id, QStringLiteral("room-1"));
}

TEST(CallPageRing, AVoiceMessageWithoutAFileStaysOnTheOutcomeAndOneWithAFileIsSentAndCloses)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_abc"));
    rig.ring->settleOutcome(CallOutcomeType::noAnswer);
    test::followTask(rig.ring->recordVoiceMessage());
    EXPECT_TRUE(rig.page->record().recordingVoiceMessage);
    test::followTask(rig.ring->recordVoiceMessage());
    EXPECT_FALSE(rig.page->record().recordingVoiceMessage);
    EXPECT_TRUE(rig.sentVoice.isEmpty());
    EXPECT_TRUE(rig.leaves.isEmpty());
    EXPECT_EQ(rig.page->phase(), CallPagePhase::outcome);

    rig.recordedPath = QStringLiteral("/tmp/rec/voice-1.m4a");
    test::followTask(rig.ring->recordVoiceMessage());
    test::followTask(rig.ring->recordVoiceMessage());
    ASSERT_EQ(rig.sentVoice.size(), 1);
    EXPECT_EQ(rig.sentVoice[0].fileName, QStringLiteral("voice-1.m4a"));
    EXPECT_EQ(rig.sentVoice[0].durationSeconds, 4);
    EXPECT_EQ(rig.sentVoice[0].authorId, QString::fromLatin1(kSelf));
    EXPECT_EQ(rig.leaves.size(), 1);
}

TEST(CallPageRing, TheCalleeIsTheFirstOtherPersonOfADirectRoom)
{
    ChatRoom direct;
    direct.type = ChatRoomType::direct;
    direct.name = QStringLiteral("Jo & Mira");
    const auto callee = outgoingCalleeOf(direct, {person(kSelf, "Mira"), person("user-jo", " Jo ")}, QString(kSelf));
    EXPECT_EQ(callee.name, QStringLiteral("Jo"));
    EXPECT_EQ(callee.userId, QStringLiteral("user-jo"));
    EXPECT_EQ(outgoingCalleeOf(direct, {person(kSelf, "Mira")}, QString(kSelf)).name, QStringLiteral("Jo & Mira"));
    direct.name.reset();
    EXPECT_EQ(outgoingCalleeOf(direct, {}, QString(kSelf)).name, QStringLiteral("Unknown"));
}

TEST(CallPageRing, TheRingsOwnExpirySetsTheDeadline)
{
    RingRig rig;
    rig.ringExpiry = rig.clock.now().plusMillis(20000);
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")});
    rig.create = []() -> QCoro::Task<std::optional<CallSession>> {
        CallSession s;
        s.sessionId = QStringLiteral("call_new");
        co_return s;
    };
    test::followTask(rig.ring->createCallSessionInBackground());
    EXPECT_TRUE(rig.ring->ringDeadlineArmed());
    rig.clock.advanceMs(19999);
    EXPECT_FALSE(rig.page->record().outcome);
    rig.clock.advanceMs(1);
    ASSERT_TRUE(rig.page->record().outcome);
    EXPECT_EQ(rig.page->record().outcome->type, CallOutcomeType::noAnswer);
}

TEST(CallPageRing, ACreationStillRunningAfterAMinuteIsMarkedSlow)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")});
    rig.clock.advanceMs(CallPageRing::kCreateSlowMs - 1);
    EXPECT_FALSE(rig.page->record().createSlow);
    rig.clock.advanceMs(1);
    EXPECT_TRUE(rig.page->record().createSlow);

    RingRig created;
    created.open(ChatRoomType::direct, {person("user-jo", "Jo")});
    created.create = []() -> QCoro::Task<std::optional<CallSession>> {
        CallSession s;
        s.sessionId = QStringLiteral("call_new");
        co_return s;
    };
    test::followTask(created.ring->createCallSessionInBackground());
    created.clock.advanceMs(CallPageRing::kCreateSlowMs);
    EXPECT_FALSE(created.page->record().createSlow);
}

TEST(CallPageRing, HoldDeltasOfThisCallMarkWhoIsOnHold)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_abc"));
    rig.ring->onHoldDelta(CallHoldDelta{QStringLiteral("other"), QStringLiteral("user-jo"), true, 1});
    EXPECT_TRUE(rig.page->record().heldUserIds.isEmpty());
    rig.ring->onHoldDelta(CallHoldDelta{QStringLiteral("ABC"), QStringLiteral("user-jo"), true, 2});
    EXPECT_EQ(rig.page->record().heldUserIds, QSet<QString>{QStringLiteral("user-jo")});
    rig.ring->onHoldDelta(CallHoldDelta{QStringLiteral("abc"), QStringLiteral("user-jo"), false, 3});
    EXPECT_TRUE(rig.page->record().heldUserIds.isEmpty());
}

CallSession createdSession(const char* id, const char* roomName = nullptr)
{
    CallSession s;
    s.sessionId = QString::fromLatin1(id);
    if (roomName)
        s.roomName = QString::fromLatin1(roomName);
    return s;
}

TEST(CallPageRing, ARoomOfOnlyAgentsAbandonsAtOnceRingsNobodyAndEndsTheOverlay)
{
    RingRig rig;
    ChatParticipant agent = person("agent-1", "Helper");
    agent.actorKind = QStringLiteral("agent");
    rig.open(ChatRoomType::direct, {agent});
    rig.create = []() -> QCoro::Task<std::optional<CallSession>> { co_return createdSession("call_new"); };
    auto created = test::followTask(rig.ring->createCallSessionInBackground());
    ASSERT_TRUE(created->done);
    EXPECT_EQ(created->value, false);
    EXPECT_EQ(rig.creates, 0);
    EXPECT_EQ(rig.rings, 0);
    EXPECT_EQ(rig.traces, QStringList{QStringLiteral("place: create abandoned: nobody to call")});
    EXPECT_EQ(rig.traceFields[0].value("level", ""), "error");
    EXPECT_EQ(rig.traceFields[0].value("error_code", ""), "state");
    EXPECT_GE(rig.ringbackStops, 1);
    EXPECT_FALSE(rig.page->record().outgoingRinging);
    EXPECT_EQ(rig.overlayEnds, 1);
    EXPECT_EQ(rig.leaves.size(), 1);
    EXPECT_TRUE(rig.snacks.isEmpty());

    // Placing is cleared on the way out: the next try runs again.
    auto again = test::followTask(rig.ring->createCallSessionInBackground());
    EXPECT_EQ(again->value, false);
    EXPECT_EQ(rig.traces.size(), 2);
}

TEST(CallPageRing, EveryFailedCreationIsTracedAsAnErrorAndFlushedAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<QCoro::Task<std::optional<CallSession>>()> create;
        const char* trace;
        const char* code;
    };
    const Case cases[] = {
        {"busy",
         []() -> QCoro::Task<std::optional<CallSession>> {
             throw UserBusyException();
             co_return std::nullopt;
         },
         "place: create refused: caller is already in a call", "state"},
        {"error",
         []() -> QCoro::Task<std::optional<CallSession>> {
             throw std::runtime_error("socket closed");
             co_return std::nullopt;
         },
         "place: create failed", "unknown"},
        {"nothing", []() -> QCoro::Task<std::optional<CallSession>> { co_return std::nullopt; },
         "place: create produced nothing, nobody will be rung", "state"},
    };
    for (const Case& c : cases) {
        RingRig rig;
        rig.open(ChatRoomType::direct, {person("user-jo", "Jo")});
        rig.create = c.create;
        test::followTask(rig.ring->createCallSessionInBackground());
        EXPECT_EQ(rig.traces, (QStringList{QString::fromLatin1(c.trace), QStringLiteral("flush")})) << c.name;
        ASSERT_FALSE(rig.traceFields.isEmpty()) << c.name;
        EXPECT_EQ(rig.traceFields[0].value("level", ""), "error") << c.name;
        EXPECT_EQ(rig.traceFields[0].value("error_code", ""), c.code) << c.name;
        EXPECT_EQ(rig.rings, 0) << c.name;
        EXPECT_EQ(rig.overlayEnds, 1) << c.name;
        EXPECT_FALSE(rig.page->record().outgoingRinging) << c.name;
    }
}

TEST(CallPageRing, TheRingDeadlineFollowsTheReplyAndAPastOrLostExpiryGives45Seconds)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> expiryFromNowMs;
        bool lost;
        const char* trace;
        qint64 deadlineMs;
    };
    const Case cases[] = {
        {"past", -1000, false, "ring: ring accepted", 45000},
        {"no expiry", std::nullopt, false, "ring: ring accepted", 45000},
        {"lost", std::nullopt, true, "ring: ring reply lost, awaiting the channel", 45000},
    };
    for (const Case& c : cases) {
        RingRig rig;
        if (c.expiryFromNowMs)
            rig.ringExpiry = rig.clock.now().plusMillis(*c.expiryFromNowMs);
        rig.ringThrows = c.lost;
        rig.open(ChatRoomType::direct, {person("user-jo", "Jo")});
        rig.create = []() -> QCoro::Task<std::optional<CallSession>> {
            co_return createdSession("call_new", "media-room-7");
        };
        auto created = test::followTask(rig.ring->createCallSessionInBackground());
        EXPECT_EQ(created->value, true) << c.name;
        EXPECT_EQ(rig.rings, 1) << c.name;
        ASSERT_GE(rig.traces.size(), 3) << c.name;
        EXPECT_EQ(rig.traces[0], QStringLiteral("place: create resolved")) << c.name;
        EXPECT_EQ(rig.traceFields[0].value("room", ""), "media-room-7") << c.name;
        EXPECT_EQ(rig.traceFields[0].value("replayed_pending", true), false) << c.name;
        EXPECT_EQ(rig.traces[1], QStringLiteral("ring: ringing callees while the caller joins")) << c.name;
        EXPECT_EQ(rig.traces[2], QString::fromLatin1(c.trace)) << c.name;
        EXPECT_EQ(rig.flushes, 0) << c.name;
        rig.clock.advanceMs(c.deadlineMs - 1);
        EXPECT_FALSE(rig.page->record().outcome) << c.name;
        rig.clock.advanceMs(1);
        ASSERT_TRUE(rig.page->record().outcome) << c.name;
        EXPECT_EQ(rig.page->record().outcome->type, CallOutcomeType::noAnswer) << c.name;
        EXPECT_EQ(rig.traces.mid(rig.traces.size() - 2),
                  (QStringList{QStringLiteral("missed: caller ring deadline elapsed with no answer"),
                               QStringLiteral("flush")}))
            << c.name;
    }
}

TEST(CallPageRing, APendingSessionIsPlacedWithoutACreate)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")});
    rig.create = []() -> QCoro::Task<std::optional<CallSession>> { co_return createdSession("call_created"); };
    // The page's own ring part takes the prepared session; this one is given it directly.
    CallPageRingDeps deps{rig.clock, rig.clock, QString::fromLatin1(kSelf)};
    int created = 0;
    deps.consumePendingSession = []() -> QCoro::Task<std::optional<CallSession>> {
        co_return createdSession("call_pending");
    };
    deps.createCall = [&created](QString, CallType, QString, QStringList) -> QCoro::Task<std::optional<CallSession>> {
        ++created;
        co_return createdSession("call_created");
    };
    QList<Json> fields;
    deps.trace = [&fields](const QString&, const QString& message, const Json& f) {
        if (message == QLatin1String("create resolved"))
            fields.append(f);
    };
    CallPageRing ring(*rig.page, std::move(deps));
    auto placed = test::followTask(ring.createCallSessionInBackground());
    EXPECT_EQ(placed->value, true);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(rig.page->record().sessionId, QStringLiteral("call_pending"));
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0].value("replayed_pending", false), true);
}

TEST(CallPageRing, ARemoteEndLeavesOnceAndNeverAfterAnOutcome)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_abc"));
    rig.ring->onCallEndedRemotely(QStringLiteral("call_other"));
    EXPECT_TRUE(rig.leaves.isEmpty());
    rig.ring->onCallEndedRemotely(QStringLiteral("call_abc"));
    EXPECT_EQ(rig.leaves.size(), 1);

    RingRig declined;
    declined.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_abc"));
    declined.ring->onCallDeclined(CallDeclinedDelta{QStringLiteral("call_abc")});
    declined.ring->onCallEndedRemotely(QStringLiteral("call_abc"));
    EXPECT_TRUE(declined.leaves.isEmpty());
}

TEST(CallPageRing, AHoldNamingTheRowKeyIsHonouredAndARepeatDoesNotRebuild)
{
    RingRig rig;
    rig.open(ChatRoomType::direct, {person("user-jo", "Jo")}, QStringLiteral("call_abc"));
    rig.page->update([](CallPageRecord& r) { r.sessionPk = QStringLiteral("4711"); });
    rig.clock.advanceMs(0);
    int changes = 0;
    QObject::connect(rig.page.get(), &CallPageState::changed, [&changes] { ++changes; });
    rig.ring->onHoldDelta(CallHoldDelta{QStringLiteral("4711"), QStringLiteral("user-jo"), true, 1});
    rig.clock.advanceMs(0);
    EXPECT_EQ(rig.page->record().heldUserIds, QSet<QString>{QStringLiteral("user-jo")});
    EXPECT_EQ(changes, 1);
    rig.ring->onHoldDelta(CallHoldDelta{QStringLiteral("4711"), QStringLiteral("user-jo"), true, 2});
    rig.clock.advanceMs(0);
    EXPECT_EQ(changes, 1);
}

} // namespace page_ring_test
} // namespace tolvik
