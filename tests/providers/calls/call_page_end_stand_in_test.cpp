#include "providers/calls/call_page/call_page_teardown.h"

#include "core/config/app_constants.h"
#include "models/calls/call_deltas.h"
#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/calls/call_page/call_page_views.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/supabase_call_service.h"
#include "services/http/http_transport.h"

#include "store.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace page_end_stand_in_test {

// A caller's page over the stand-in: the call facade and the call reads speak with Ada's token.
class CallPageEndOverStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("direct"), QString(), QString(), ada.userId,
                                     {ada.userId, bob.userId});
        SupabaseCallService::Options o;
        o.userId = [this] { return std::optional<QString>(ada.userId); };
        o.transport = &HttpTransport::instance();
        o.scheduler = &clock;
        o.clock = &clock;
        o.accessToken = [this] { return std::optional<QString>(ada.accessToken); };
        o.refreshSession = []() -> QCoro::Task<void> { co_return; };
        o.sessionDeferred = [] { return false; };
        o.recoverSession = []() -> QCoro::Task<bool> { co_return false; };
        o.backendUrl = [this] { return backend.baseUrl().toString(); };
        service = std::make_unique<SupabaseCallService>(std::move(o));
    }
    void TearDown() override
    {
        teardown.reset();
        page.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    template<typename T>
    void drive(QCoro::Task<T> task)
    {
        auto outcome = test::followTask(std::move(task));
        for (int step = 0; step < 600 && !outcome->done; ++step) {
            test::pumpUntil([&] { return outcome->done || HttpTransport::requestsInFlight() == 0; }, 300);
            test::drainEvents();
            clock.advanceMs(100);
        }
        ASSERT_TRUE(outcome->done);
    }
    // Lets the end's unawaited intents reach the stand-in.
    void settle()
    {
        for (int step = 0; step < 50; ++step) {
            test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 300);
            test::drainEvents();
            clock.advanceMs(100);
        }
    }

    CallPageTeardownDeps endOverStandIn()
    {
        CallPageTeardownDeps t{clock, clock, registry, nullptr};
        t.cancelCall = [this](QString id) -> QCoro::Task<void> { co_await service->cancelCallSession(id); };
        t.hangUpCall = [this](QString id) { return service->hangUpCallSession(id); };
        t.leaveCall = [this](QString id) { return service->leaveCallSession(id); };
        t.reportQuality = [this](CallQualityReport report, std::optional<CallQualityFigures> measured)
            -> QCoro::Task<void> {
            co_await reads.reportQuality(report.callId, report.connectionDrops, report.durationSeconds, measured,
                                         report.worstQuality);
        };
        t.endOverlayCall = [this] { ++surfaceClosed; };
        return t;
    }

    // The page as a window makes it: its parts end the call, the page's own leave goes through them.
    void openCallThroughPage()
    {
        openCall();
        teardown.reset();
        page.reset();
        CallPageArgs args = openedArgs;
        CallPageDeps d{clock, clock, registry};
        d.userId = ada.userId;
        d.makeParts = [this](CallPageState& owner) {
            CallPagePartsDeps parts{endOverStandIn(), CallPageRingDeps{clock, clock, ada.userId},
                                    CallPageParticipantsDeps{clock, clock, registry, ada.userId}};
            return std::make_unique<CallPageParts>(owner, std::move(parts));
        };
        page = std::make_unique<CallPageState>(args, std::move(d));
        page->start();
    }

    void openCall()
    {
        std::optional<CallSession> session;
        auto creating = [](SupabaseCallService& s, QString room, QString callee,
                           std::optional<CallSession>* out) -> QCoro::Task<void> {
            QStringList callees{callee};
            *out = co_await s.createCall(QStringLiteral("call_page_end_1"), CallType::voice, room, std::move(callees));
        };
        drive(creating(*service, roomId, bob.userId, &session));
        ASSERT_TRUE(session);
        callId = session->sessionId;
        CallPageArgs args;
        args.callId = callId;
        args.chatRoom.id = roomId;
        args.chatRoom.type = ChatRoomType::direct;
        ChatParticipant me;
        me.id = ada.userId;
        ChatParticipant callee;
        callee.id = bob.userId;
        callee.name = QStringLiteral("Bob");
        args.participants = {me, callee};
        args.isOutgoingCall = true;
        openedArgs = args;
        CallPageDeps d{clock, clock, registry};
        d.userId = ada.userId;
        page = std::make_unique<CallPageState>(args, std::move(d));
        page->start();
        CallPageTeardownDeps t{clock, clock, registry, nullptr};
        t.cancelCall = [this](QString id) -> QCoro::Task<void> { co_await service->cancelCallSession(id); };
        t.hangUpCall = [this](QString id) { return service->hangUpCallSession(id); };
        t.leaveCall = [this](QString id) { return service->leaveCallSession(id); };
        t.reportQuality = [this](CallQualityReport report, std::optional<CallQualityFigures> measured)
            -> QCoro::Task<void> {
            co_await reads.reportQuality(report.callId, report.connectionDrops, report.durationSeconds, measured,
                                         report.worstQuality);
        };
        teardown = std::make_unique<CallPageTeardown>(*page, std::move(t));
    }

    // The call as the stand-in keeps it, and whether Bob's ring was told to stop.
    std::string standInStatus()
    {
        return backend->store().metaJson(QStringLiteral("call:page_end_1"), Json()).value("status", std::string());
    }
    bool bobsRingStopped()
    {
        for (const auto& [seq, entry] : backend->store().inboxAfter(bob.userId, 0, 0, 1000))
            if (entry["type"] == "calls.ring_stopped" && entry["data"].value("session_id", std::string()) == "page_end_1")
                return true;
        return false;
    }

    int sentTo(const char* suffix)
    {
        int count = 0;
        for (const auto& request : backend->requestLog())
            count += request.method == "POST" && request.path.endsWith(QLatin1String(suffix)) ? 1 : 0;
        return count;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    QString callId;
    CallSessionRegistry registry{clock};
    std::unique_ptr<SupabaseCallService> service;
    CallBackendClient reads{[this]() -> std::optional<QString> { return ada.accessToken; }};
    std::unique_ptr<CallPageState> page;
    std::unique_ptr<CallPageTeardown> teardown;
    CallPageArgs openedArgs;
    int surfaceClosed = 0;
};

TEST_F(CallPageEndOverStandIn, HangingUpAnUnansweredRingCancelsItAndEndsTheCallWithoutAQualityReport)
{
    openCall();
    backend->clearRequestLog();
    drive(teardown->leaveChannel(CallEndCause::hungUp, CallEndSurface::callScreen));
    settle();
    // The cancel goes first and is not waited for; its own fallback and back-off may follow.
    const auto log = backend->requestLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().path, QStringLiteral("/api/v1/calls/page_end_1/cancel"));
    EXPECT_EQ(sentTo("/end"), 1);
    EXPECT_EQ(sentTo("/report-quality"), 0);
    // The call made as "call_page_end_1" is the one its canonical id names: no longer ringing.
    EXPECT_EQ(standInStatus(), "cancelled");
    EXPECT_TRUE(bobsRingStopped());
}

TEST_F(CallPageEndOverStandIn, LeavingACallThatBeganLeavesOnceAndReportsItsQuality)
{
    openCall();
    page->beginCall();
    clock.advanceMs(42000);
    backend->clearRequestLog();
    drive(teardown->leaveChannel(CallEndCause::leaving, CallEndSurface::callScreen));
    drive(teardown->leaveChannel(CallEndCause::leaving, CallEndSurface::callScreen));
    settle();
    EXPECT_EQ(sentTo("/cancel"), 0);
    EXPECT_EQ(sentTo("/leave"), 1);
    const Json kept = backend->store().metaJson(QStringLiteral("call_reports"), Json::array());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["body"]["duration_seconds"], 42);
}

TEST_F(CallPageEndOverStandIn, ThePagesLeaveOfABegunCallLeavesOnceReportsOnceAndClosesTheSurface)
{
    openCallThroughPage();
    page->beginCall();
    clock.advanceMs(30000);
    backend->clearRequestLog();
    page->leave();
    page->leave();
    settle();
    EXPECT_TRUE(page->record().ended);
    EXPECT_EQ(sentTo("/cancel"), 0);
    EXPECT_EQ(sentTo("/leave"), 1);
    EXPECT_EQ(sentTo("/report-quality"), 1);
    EXPECT_EQ(surfaceClosed, 1);
    const Json kept = backend->store().metaJson(QStringLiteral("call_reports"), Json::array());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["body"]["duration_seconds"], 30);
}

TEST_F(CallPageEndOverStandIn, ThePagesLeaveBeforeTheRingSettledCancelsThenLeavesWithoutAReport)
{
    openCallThroughPage();
    backend->clearRequestLog();
    page->leave();
    settle();
    const auto log = backend->requestLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().path, QStringLiteral("/api/v1/calls/page_end_1/cancel"));
    EXPECT_EQ(sentTo("/leave"), 1);
    EXPECT_EQ(sentTo("/report-quality"), 0);
    EXPECT_EQ(standInStatus(), "cancelled");
    EXPECT_TRUE(bobsRingStopped());
}

TEST_F(CallPageEndOverStandIn, TheRemoteEndWhileRingingSettlesTheOutcomeAndLaterLeaveOwesNoCancel)
{
    openCallThroughPage();
    page->sessionBinding().onSessionEnded(QStringLiteral("declined"), 1);
    ASSERT_TRUE(page->record().outcome);
    EXPECT_EQ(page->record().outcome->type, CallOutcomeType::declined);
    EXPECT_EQ(callOutcomeHeadline(*page->record().outcome), QStringLiteral("Bob rejected the call"));
    EXPECT_FALSE(page->record().outgoingRinging);
    backend->clearRequestLog();
    page->leave();
    settle();
    EXPECT_EQ(sentTo("/cancel"), 0);
    EXPECT_EQ(sentTo("/leave"), 1);
}

// The decline or the ring's expiry comes first, the session's end after it: the caller is told
// and the page stays on that outcome until it is closed, which leaves once.
TEST_F(CallPageEndOverStandIn, AnOutcomeOnShowOutlastsTheSessionsEndUntilItIsClosed)
{
    struct Case
    {
        const char* name;
        std::function<void(CallPageState&, const QString&)> settle;
        const char* endReason;
        QString headline;
    };
    const QList<Case> cases{
        {"declined",
         [](CallPageState& page, const QString& id) { page.parts().ring().onCallDeclined(CallDeclinedDelta{id}); },
         "declined", QStringLiteral("Bob rejected the call")},
        {"no answer", [](CallPageState& page, const QString&) { page.parts().ring().handleRingingTimeout(); },
         "no_answer_timeout", QStringLiteral("No answer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surfaceClosed = 0;
        openCallThroughPage();
        c.settle(*page, callId);
        ASSERT_TRUE(page->record().outcome);
        backend->clearRequestLog();
        page->sessionBinding().onSessionEnded(QString::fromLatin1(c.endReason), 1);
        settle();
        ASSERT_TRUE(page->record().outcome);
        EXPECT_EQ(callOutcomeHeadline(*page->record().outcome), c.headline);
        EXPECT_FALSE(page->record().ended);
        EXPECT_EQ(surfaceClosed, 0);
        EXPECT_EQ(sentTo("/leave"), 0);
        page->callViews().endCall();
        settle();
        EXPECT_EQ(surfaceClosed, 1);
        EXPECT_EQ(sentTo("/cancel"), 0);
        EXPECT_LE(sentTo("/leave"), 1);
    }
}

} // namespace page_end_stand_in_test
} // namespace tolvik
