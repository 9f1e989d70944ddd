#include "providers/calls/call_page/call_page_teardown.h"

#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_backend_client.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/call_session_registry.h"
#include "utils/prefs/preferences.h"

#include "utils/async/completer.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace page_teardown_test {

constexpr const char* kSelf = "user-me";

ChatParticipant person(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

// The owner another page registered with the coordinator.
struct OtherOwner final : CallResources
{
    int released = 0;
    void releaseNow() override { ++released; }
    QCoro::Task<void> releaseMedia() override { co_return; }
    QCoro::Task<void> runFollowUp() override { co_return; }
};

struct TeardownRig
{
    test::FakeClock clock;
    CallSessionRegistry registry{clock};
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    CallHoldController hold{CallHoldController::Deps{prefs, [] { return std::optional<QString>(kSelf); }, {}, {}}};
    QStringList sent;      // intents, in order
    QStringList coordSent; // intents the coordinator sent
    CallTeardownCoordinator coordinator{CallTeardownCoordinator::Options{
        clock, clock,
        [this](QString id) -> QCoro::Task<void> {
            coordSent.append("hangup:" + id);
            co_return;
        },
        [this](QString id) -> QCoro::Task<void> {
            coordSent.append("leave:" + id);
            co_return;
        },
        {},
        [] {}}};
    QList<Json> ended;
    QList<CallQualityReport> reports;
    int overlayEnds = 0;
    QStringList routes{"/chats"};
    QStringList navigations;
    QList<CallNoticeClose> noticeAnswers;
    int noticesShown = 0;
    bool waitForClose = false;
    QList<Completer<CallNoticeClose>> openNotices;
    int providerRefreshes = 0;
    int persistedClears = 0;
    bool destroyOnOverlayEnd = false;
    bool holdLeave = false;
    bool scheduledMeeting = false;
    Completer<void> leaving;
    std::unique_ptr<CallPageState> page;
    std::unique_ptr<CallPageTeardown> teardown;

    CallPageArgs args(bool outgoing)
    {
        CallPageArgs a;
        a.callId = QStringLiteral("call_ABC");
        a.chatRoom.id = QStringLiteral("room-1");
        a.chatRoom.type = ChatRoomType::direct;
        a.participants = {person(kSelf, "Mira"), person("user-jo", "Jo")};
        a.isOutgoingCall = outgoing;
        return a;
    }

    void open(bool outgoing = false)
    {
        CallPageDeps d{clock, clock, registry};
        d.userId = QString::fromLatin1(kSelf);
        page = std::make_unique<CallPageState>(args(outgoing), std::move(d));
        page->start();
        registry.sessions().add(QStringLiteral("call_ABC"));
        CallPageTeardownDeps t{clock, clock, registry, &coordinator};
        const auto intent = [this](const char* kind) {
            return [this, kind](QString id) -> QCoro::Task<void> {
                sent.append(QString::fromLatin1(kind) + ":" + id);
                co_return;
            };
        };
        t.cancelCall = intent("cancel");
        t.hangUpCall = intent("hangup");
        t.leaveCall = [this](QString id) -> QCoro::Task<void> {
            sent.append("leave:" + id);
            if (holdLeave)
                co_await leaving.task();
        };
        t.reportQuality = [this](CallQualityReport report, std::optional<CallQualityFigures>) -> QCoro::Task<void> {
            reports.append(report);
            co_return;
        };
        t.analytics = [this](const QString& event, const Json& props) {
            if (event == QLatin1String("call_ended"))
                ended.append(props);
        };
        t.endOverlayCall = [this] {
            ++overlayEnds;
            if (destroyOnOverlayEnd) {
                teardown.reset();
                page.reset();
            }
        };
        t.clearPersistedCall = [this] { ++persistedClears; };
        t.currentPath = [this] { return routes.last(); };
        t.popRoute = [this] {
            if (routes.size() < 2)
                return false;
            routes.removeLast();
            return true;
        };
        t.navigate = [this](const QString& path) {
            navigations.append(path);
            routes.append(path);
        };
        t.hasWindow = [] { return true; };
        t.isScheduledMeeting = [this](QString) -> QCoro::Task<bool> { co_return scheduledMeeting; };
        t.holdController = [this] { return &hold; };
        t.showNotice = [this](CallNotice notice) -> QCoro::Task<CallNoticeClose> {
            EXPECT_EQ(notice.message, QStringLiteral("Your held call is waiting"));
            EXPECT_EQ(notice.actionLabel, QStringLiteral("Resume"));
            ++noticesShown;
            if (waitForClose) {
                Completer<CallNoticeClose> closing;
                openNotices.append(closing);
                co_return co_await closing.task();
            }
            co_return noticeAnswers.isEmpty() ? CallNoticeClose::hidden : noticeAnswers.takeFirst();
        };
        t.refreshProviders = [this] { ++providerRefreshes; };
        teardown = std::make_unique<CallPageTeardown>(*page, std::move(t));
    }

    void leave(CallEndCause cause = CallEndCause::leaving)
    {
        auto done = test::followTask(teardown->leaveChannel(cause, CallEndSurface::callScreen));
        clock.advanceMs(2000);
        EXPECT_TRUE(done->done);
    }
};

TEST(CallPageTeardown, ASecondLeaveDoesNothing)
{
    TeardownRig rig;
    rig.open();
    rig.leave();
    rig.leave(CallEndCause::remoteEnded);
    EXPECT_EQ(rig.sent, QStringList{"leave:abc"});
    EXPECT_EQ(rig.overlayEnds, 1);
    EXPECT_EQ(rig.ended.size(), 1);
    EXPECT_TRUE(rig.page->record().ended);
    EXPECT_FALSE(rig.registry.sessions().contains(QStringLiteral("call_ABC")));
    EXPECT_EQ(rig.providerRefreshes, 1);
}

TEST(CallPageTeardown, APageWhoseCallAnotherPageOwnsReleasesAtOnceAndLeavesTheEndToTheCoordinator)
{
    TeardownRig rig;
    rig.open();
    auto other = std::make_shared<OtherOwner>();
    rig.coordinator.track(QStringLiteral("abc"), other);
    rig.registry.setMuteState(QStringLiteral("call_ABC"), true);
    auto done = test::followTask(rig.teardown->leaveChannel(CallEndCause::hungUp, CallEndSurface::callScreen));
    // Released before any wait: the surface is closed and the call's entries are gone.
    EXPECT_EQ(rig.overlayEnds, 1);
    EXPECT_FALSE(rig.registry.getMuteState(QStringLiteral("call_ABC")));
    rig.clock.advanceMs(11000);
    EXPECT_TRUE(done->done);
    EXPECT_TRUE(rig.sent.isEmpty()); // the page sent nothing itself
    EXPECT_EQ(rig.coordSent, QStringList{"hangup:abc"});
    EXPECT_EQ(other->released, 1);
    EXPECT_TRUE(rig.reports.isEmpty()); // a coordinator's teardown reports no quality
}

TEST(CallPageTeardown, AnUntrackedEndOwesCancelOnlyWhileTheOutgoingRingIsUnsettled)
{
    struct Case
    {
        const char* name;
        bool outgoing;
        std::optional<CallOutcomeType> outcome;
        CallEndCause cause;
        bool kicked;
        QStringList sent;
    };
    const Case cases[] = {
        {"hung up while ringing", true, std::nullopt, CallEndCause::hungUp, false, {"cancel:abc", "hangup:abc"}},
        {"left while ringing", true, std::nullopt, CallEndCause::leaving, false, {"cancel:abc", "leave:abc"}},
        {"after a declined ring", true, CallOutcomeType::declined, CallEndCause::leaving, false, {"leave:abc"}},
        {"after no answer", true, CallOutcomeType::noAnswer, CallEndCause::leaving, false, {"leave:abc"}},
        {"remote end of a ring", true, std::nullopt, CallEndCause::remoteEnded, false, {"leave:abc"}},
        {"an answered incoming call", false, std::nullopt, CallEndCause::hungUp, false, {"hangup:abc"}},
        {"joined elsewhere", false, std::nullopt, CallEndCause::remoteEnded, true, {}},
    };
    for (const Case& c : cases) {
        TeardownRig rig;
        rig.open(c.outgoing);
        rig.page->update([&c](CallPageRecord& r) {
            r.outcome = c.outcome ? std::optional(CallOutcome{*c.outcome}) : std::nullopt;
            r.kickedElsewhere = c.kicked;
        });
        rig.leave(c.cause);
        EXPECT_EQ(rig.sent, c.sent) << c.name;
    }
}

TEST(CallPageTeardown, QualityIsReportedOnlyForACallThatBegan)
{
    TeardownRig rig;
    rig.open();
    rig.leave();
    EXPECT_TRUE(rig.reports.isEmpty());
    ASSERT_EQ(rig.ended.size(), 1);
    EXPECT_EQ(rig.ended[0]["duration_seconds"], 0);
    EXPECT_EQ(rig.ended[0]["call_type"], "direct");

    TeardownRig began;
    began.open();
    began.page->beginCall();
    began.page->update([](CallPageRecord& r) {
        r.connectionDrops = 2;
        r.worstQuality = CallNetworkQuality::poor;
    });
    began.clock.advanceMs(75500);
    began.leave();
    ASSERT_EQ(began.reports.size(), 1);
    EXPECT_EQ(began.reports[0].callId, QStringLiteral("abc"));
    EXPECT_EQ(began.reports[0].durationSeconds, 75);
    EXPECT_EQ(began.reports[0].connectionDrops, 2);
    EXPECT_EQ(began.reports[0].worstQuality, QStringLiteral("poor"));
    EXPECT_EQ(began.ended[0]["duration_seconds"], 75);
}

TEST(CallPageTeardown, ACallOpenedByALinkPopsAtMostTwentyRoutesThenLandsOnTheChats)
{
    TeardownRig rig;
    rig.routes.clear();
    for (int i = 0; i < 25; ++i)
        rig.routes.append(QStringLiteral("/call/abc"));
    rig.open();
    rig.leave();
    EXPECT_EQ(rig.routes.size(), 25 - CallPageTeardown::kMaxRoutePops + 1);
    EXPECT_EQ(rig.navigations, QStringList{"/chats"});

    TeardownRig plain;
    plain.open();
    plain.leave();
    EXPECT_TRUE(plain.navigations.isEmpty());

    // Opened from a task: back to the task and no further.
    TeardownRig fromTask;
    fromTask.routes = {QStringLiteral("/chats"), QStringLiteral("/tasks/t-1"), QStringLiteral("/call/abc")};
    fromTask.open();
    fromTask.leave();
    EXPECT_EQ(fromTask.routes, (QStringList{"/chats", "/tasks/t-1"}));
    EXPECT_TRUE(fromTask.navigations.isEmpty());
}

TEST(CallPageTeardown, OnlyTheCallsOwnLinkPageIsLeftALinkToAnotherCallKeepsItsPage)
{
    struct Case
    {
        const char* name;
        bool meeting;
        QStringList routes;
        QStringList after;
        QStringList navigations;
    };
    // The rig's navigate pushes the new route on top.
    const Case cases[] = {
        {"own link with its query", false, {"/tasks", "/call/abc?caller_id=u-1&call_type=voice"}, {"/tasks"}, {}},
        {"own link in its long form, nothing below", false, {"/call/call_ABC?caller_id=u-1"},
         {"/call/call_ABC?caller_id=u-1", "/chats"}, {"/chats"}},
        {"another call's link opened while this one ended", false, {"/call/other?caller_id=u-1"},
         {"/call/other?caller_id=u-1"}, {}},
        {"another call's link above this one's", false, {"/call/abc", "/call/other"}, {"/call/abc", "/call/other"}, {}},
        {"a meeting leaves for the chats", true, {"/tasks"}, {"/tasks", "/chats"}, {"/chats"}},
        {"a meeting keeps another call's link", true, {"/call/other?caller_id=u-1"}, {"/call/other?caller_id=u-1"}, {}},
    };
    for (const Case& c : cases) {
        TeardownRig rig;
        rig.routes = c.routes;
        rig.scheduledMeeting = c.meeting;
        rig.open();
        rig.leave();
        EXPECT_EQ(rig.routes, c.after) << c.name;
        EXPECT_EQ(rig.navigations, c.navigations) << c.name;
    }
}

TEST(CallPageTeardown, TheResumeOfferResumesAndOnlyAnExplicitDismissTearsTheHeldCallDown)
{
    const QString held = QStringLiteral("held-1");
    {
        TeardownRig rig;
        test::followTask(rig.hold.hold(held));
        rig.hold.resumeStore().heldSessionId = held;
        rig.noticeAnswers = {CallNoticeClose::action};
        rig.open();
        rig.leave();
        EXPECT_EQ(rig.noticesShown, 1);
        EXPECT_FALSE(rig.hold.isHeld(held)); // resumed
        EXPECT_FALSE(rig.hold.resumeStore().heldSessionId);
    }
    {
        // Pushed away by another toast: still held, offered again; then the user dismisses it.
        TeardownRig rig;
        test::followTask(rig.hold.hold(held));
        rig.hold.resumeStore().heldSessionId = held;
        rig.waitForClose = true;
        rig.open();
        auto done = test::followTask(rig.teardown->leaveChannel());
        rig.clock.advanceMs(0);
        ASSERT_EQ(rig.openNotices.size(), 1);
        rig.openNotices.takeFirst().complete(CallNoticeClose::replaced);
        EXPECT_TRUE(rig.hold.isHeld(held));
        EXPECT_EQ(rig.hold.resumeStore().heldSessionId, held);
        rig.clock.advanceMs(0);
        ASSERT_EQ(rig.openNotices.size(), 1); // offered again
        EXPECT_EQ(rig.noticesShown, 2);
        rig.openNotices.takeFirst().complete(CallNoticeClose::dismissed);
        rig.clock.advanceMs(0);
        EXPECT_FALSE(rig.hold.isHeld(held)); // torn down
        EXPECT_FALSE(rig.hold.resumeStore().heldSessionId);
        EXPECT_TRUE(done->done);
    }
    {
        // The held call was already torn down: no offer, and the slot is cleared.
        TeardownRig rig;
        rig.hold.resumeStore().heldSessionId = held;
        rig.open();
        rig.leave();
        EXPECT_EQ(rig.noticesShown, 0);
        EXPECT_FALSE(rig.hold.resumeStore().heldSessionId);
    }
}

TEST(CallPageTeardown, AnOverlayThatTakesThePageWithItStillGetsTheLeaveTheRoutesAndTheOffer)
{
    TeardownRig rig;
    const QString held = QStringLiteral("held-1");
    test::followTask(rig.hold.hold(held));
    rig.hold.resumeStore().heldSessionId = held;
    rig.noticeAnswers = {CallNoticeClose::action};
    rig.routes = {QStringLiteral("/chats"), QStringLiteral("/call/abc")};
    rig.destroyOnOverlayEnd = true;
    rig.holdLeave = true;
    rig.open();
    auto done = test::followTask(rig.teardown->leaveChannel());
    EXPECT_FALSE(rig.page); // gone with the overlay
    rig.leaving.complete();
    rig.clock.advanceMs(100);
    EXPECT_TRUE(done->done);
    EXPECT_EQ(rig.sent, QStringList{"leave:abc"});
    EXPECT_EQ(rig.routes, QStringList{"/chats"});
    EXPECT_EQ(rig.noticesShown, 1);
    EXPECT_FALSE(rig.hold.isHeld(held));
    EXPECT_EQ(rig.persistedClears, 1);
}

TEST(CallPageTeardown, SwappingSkipsTheCallsOwnSessionAndParksTheActiveCall)
{
    TeardownRig rig;
    rig.open();
    const QString own = QStringLiteral("call_ABC");
    test::followTask(rig.hold.hold(own));
    rig.hold.resumeStore().heldSessionId = own;
    EXPECT_FALSE(rig.teardown->canSwapHeld());
    test::followTask(rig.teardown->swapHeldAndActive());
    EXPECT_EQ(rig.hold.resumeStore().heldSessionId, own);
    EXPECT_TRUE(rig.hold.isHeld(own)); // nothing resumed

    TeardownRig other;
    other.open();
    test::followTask(other.hold.hold(QStringLiteral("held-2")));
    other.hold.resumeStore().heldSessionId = QStringLiteral("held-2");
    EXPECT_TRUE(other.teardown->canSwapHeld());
    auto swapped = test::followTask(other.teardown->swapHeldAndActive());
    EXPECT_TRUE(swapped->done);
    EXPECT_TRUE(other.hold.isHeld(own));
    EXPECT_FALSE(other.hold.isHeld(QStringLiteral("held-2")));
    EXPECT_EQ(other.hold.resumeStore().heldSessionId, own);
}

} // namespace page_teardown_test
} // namespace tolvik
