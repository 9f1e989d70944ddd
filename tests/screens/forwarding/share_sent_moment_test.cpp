#include "screens/forwarding/share_sent_moment.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/wallet/reward_celebration_notifier.h"
#include "services/dashboard/knowledge_reward_service.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "widgets/wallet/reward_celebration_card.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <optional>

namespace tolvik {
namespace {

using PostedIds = std::optional<QStringList>;

QCoro::Task<void> shareMomentTestRun(QCoro::Task<bool> shown, std::optional<bool>* result)
{
    *result = co_await std::move(shown);
}

class ShareSentMomentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        window->show();
    }

    void TearDown() override
    {
        if (moment())
            moment()->finish();
        test::drainEvents();
        window.reset();
    }

    // In `state`, else a window of the test's own, signed in as the session's user.
    void open(bool rewards, int moreCount = 0, StateContainer* state = nullptr)
    {
        if (!state)
            state = &ownWindow;
        session.signIn(*state);
        run = shareMomentTestRun(ShareSentMoment::show(window.get(), new QWidget, rewards, ids.task(),
                                                       [this] { ++awarded; }, moreCount, QStringLiteral("Ann"), state),
                                 &result);
    }

    ShareSentMoment* moment() const { return window ? window->findChild<ShareSentMoment*>() : nullptr; }

    // Lets the moment's next reward pass reach the stand-in and its answer come back.
    void nextPass(int* asked)
    {
        clock.advanceMs(ShareSentMoment::kPollGapMs);
        const QString path = QStringLiteral("/api/v1/rewards/messages/m1");
        if (moment() && !moment()->isFinished()) {
            ASSERT_TRUE(test::pumpUntil([&] { return session.backend->requestsTo(path, "GET").size() > *asked; }));
            *asked = int(session.backend->requestsTo(path, "GET").size());
        }
        test::drainEvents(20);
        test::pumpUntil([] { return false; }, 30);
    }

    test::ContactsBackendSession session;
    StateContainer ownWindow;
    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    Completer<PostedIds> ids;
    std::optional<QCoro::Task<void>> run;
    std::optional<bool> result;
    int awarded = 0;
};

TEST(ShareMomentTitle, FollowsTheTargetsAndLanding)
{
    struct Case { int more; bool landed; const char* title; };
    const Case cases[] = {
        {0, false, "Sending to Ann…"},
        {0, true, "Sent to Ann"},
        {2, false, "Sending to Ann + 2 more…"},
        {2, true, "Sent to Ann + 2 more"},
        {-1, true, "Sent to Ann"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shareMomentTitle(c.more, QStringLiteral("Ann"), c.landed), QString::fromUtf8(c.title)) << c.more;
}

TEST(MessageKnowledgeRewardCombine, TakesTheStrongestAnswer)
{
    using S = KnowledgeRewardStatus;
    const auto r = [](S status, int points = 0, std::optional<QString> reason = std::nullopt, bool byYou = false) {
        return MessageKnowledgeReward{status, points, reason, byYou};
    };
    const QString notRelevant = QStringLiteral("not_relevant");
    struct Case { QList<MessageKnowledgeReward> in; S status; int points; std::optional<QString> reason; bool byYou; };
    const QList<Case> cases = {
        {{r(S::Awarded, 3), r(S::Awarded, 2), r(S::Pending)}, S::Awarded, 5, std::nullopt, false},
        {{r(S::Awarded, 0), r(S::Pending)}, S::Pending, 0, std::nullopt, false},
        {{r(S::None, 0, notRelevant), r(S::AlreadyShared, 0, std::nullopt, true)}, S::None, 0, notRelevant, false},
        {{r(S::AlreadyShared, 0, std::nullopt, true), r(S::AlreadyShared, 0, std::nullopt, false)}, S::AlreadyShared, 0, std::nullopt, false},
        {{r(S::AlreadyShared, 0, std::nullopt, true)}, S::AlreadyShared, 0, std::nullopt, true},
        {{r(S::Unscored), r(S::None, 0, QStringLiteral("too_short"))}, S::None, 0, QStringLiteral("unscored"), false},
        {{r(S::Unscored), r(S::None)}, S::None, 0, std::nullopt, false},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const MessageKnowledgeReward combined = MessageKnowledgeReward::combine(cases[i].in);
        EXPECT_EQ(combined.status, cases[i].status) << i;
        EXPECT_EQ(combined.points, cases[i].points) << i;
        EXPECT_EQ(combined.reason, cases[i].reason) << i;
        EXPECT_EQ(combined.byYou, cases[i].byYou) << i;
    }
    EXPECT_TRUE(MessageKnowledgeReward::fromJson(Json{{"status", "none"}, {"reason", "not_relevant"}}).notUseful());
    EXPECT_EQ(MessageKnowledgeReward::fromJson(Json{{"status", "already_shared"}, {"by_you", true}}).status, S::AlreadyShared);
    EXPECT_EQ(MessageKnowledgeReward::fromJson(Json{{"status", "surprise"}}).status, S::None);
}

TEST_F(ShareSentMomentTest, RewardsOffClosesSoonAfterLandingWithoutChecking)
{
    open(false);
    ASSERT_NE(moment(), nullptr);
    EXPECT_EQ(moment()->title(), QStringLiteral("Sending to Ann…"));
    clock.advanceMs(300);
    ids.complete(QStringList{QStringLiteral("m1")});
    ASSERT_TRUE(test::pumpUntil([&] { return moment()->title() == QStringLiteral("Sent to Ann"); }));
    EXPECT_TRUE(moment()->footerText().isEmpty());
    clock.advanceMs(ShareSentMoment::kRewardsOffCloseMs - 1);
    test::drainEvents();
    EXPECT_FALSE(result.has_value());
    EXPECT_NE(moment()->footerText(), QStringLiteral("Checking for knowledge points…"));
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(session.backend->requestsTo(QStringLiteral("/api/v1/rewards/messages/m1"), "GET").isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); return moment() == nullptr; }));
}

TEST_F(ShareSentMomentTest, SeveralTargetsAndATapWhileSendingAnswersFalse)
{
    open(false, 2);
    ASSERT_NE(moment(), nullptr);
    EXPECT_EQ(moment()->title(), QStringLiteral("Sending to Ann + 2 more…"));
    auto* scrim = moment()->findChild<RewardCelebrationScrim*>();
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // Ids arriving after the close change nothing.
    ids.complete(QStringList{QStringLiteral("m1")});
    test::drainEvents();
    EXPECT_FALSE(*result);
}

TEST_F(ShareSentMomentTest, NoIdsClosesAtFiveSecondsWithFalse)
{
    open(true);
    clock.advanceMs(ShareSentMoment::kNoIdsCloseMs - 1);
    test::drainEvents();
    EXPECT_FALSE(result.has_value());
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
}

TEST_F(ShareSentMomentTest, PendingRewardClosesAtTheDeadlineWithoutPointsAndHandsTheClaimBack)
{
    devbackend::standInSetMessageReward(session.backend->store(), QStringLiteral("m1"), Json{{"status", "pending"}});
    // Every kind shown: the knowledge-rewards policy is not what this test is about.
    StateContainer root;
    StateContainer state(root, {rewardCelebrationProvider.overrideWith(
                                   [](StateContainer&) { return std::make_unique<RewardCelebrationNotifier>(); })});
    RewardCelebrationNotifier& celebration = state.read(rewardCelebrationProvider);
    open(true, 0, &state);
    ids.complete(QStringList{QStringLiteral("m1")});
    ASSERT_TRUE(test::pumpUntil([&] { return moment()->title() == QStringLiteral("Sent to Ann"); }));
    RewardGranted reward;
    reward.kind = QStringLiteral("message");
    reward.sourceId = QStringLiteral("m1");
    reward.amounts.set(QStringLiteral("knowledge"), 4);
    celebration.offer(reward);
    EXPECT_EQ(moment()->footerText(), QStringLiteral("Checking for knowledge points…"));
    // Held back while the moment asks.
    EXPECT_FALSE(celebration.state().current);
    int asked = 0;
    qint64 elapsed = 0;
    while (elapsed + ShareSentMoment::kPollGapMs < ShareSentMoment::kRewardDeadlineMs) {
        nextPass(&asked);
        elapsed += ShareSentMoment::kPollGapMs;
    }
    EXPECT_FALSE(result.has_value());
    EXPECT_GE(asked, 10);
    clock.advanceMs(ShareSentMoment::kRewardDeadlineMs - elapsed);
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(awarded, 0);
    ASSERT_TRUE(celebration.state().current);
    EXPECT_EQ(celebration.state().current->keys(), QStringList{QStringLiteral("message:m1")});
}

TEST_F(ShareSentMomentTest, AwardShowsPointsRefreshesTheWalletAndClosesFiveSecondsLater)
{
    devbackend::standInSetMessageReward(session.backend->store(), QStringLiteral("m1"),
                                        Json{{"status", "awarded"}, {"points", 3}});
    devbackend::standInSetMessageReward(session.backend->store(), QStringLiteral("m2"),
                                        Json{{"status", "awarded"}, {"points", 2}});
    StateContainer state;
    RewardCelebrationNotifier& celebration = state.read(rewardCelebrationProvider);
    open(true, 1, &state);
    ids.complete(QStringList{QStringLiteral("m1"), QStringLiteral("m2")});
    ASSERT_TRUE(test::pumpUntil([&] { return moment() && moment()->claims().size() == 2; }));
    int asked = 0;
    nextPass(&asked);
    ASSERT_TRUE(test::pumpUntil([&] { return moment()->points().has_value(); }));
    EXPECT_EQ(*moment()->points(), 5);
    EXPECT_EQ(awarded, 1);
    EXPECT_TRUE(moment()->card()->hasAmounts());
    clock.advanceMs(ShareSentMoment::kAwardCloseMs - 1);
    test::drainEvents();
    EXPECT_FALSE(result.has_value());
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    // Shown inline, so no pop-up follows for them.
    EXPECT_TRUE(celebration.queue().isSeen(QStringLiteral("message:m1")));
    RewardGranted again;
    again.kind = QStringLiteral("message");
    again.sourceId = QStringLiteral("m2");
    again.amounts.set(QStringLiteral("knowledge"), 2);
    EXPECT_FALSE(celebration.queue().offer(again));
    EXPECT_FALSE(celebration.queue().current());
}

TEST_F(ShareSentMomentTest, AlreadySharedExplainsWhoSharedIt)
{
    struct Case { bool byYou; const char* note; };
    for (const Case c : {Case{true, "You've already shared this link"}, Case{false, "Already shared in this workspace"}}) {
        ids = Completer<PostedIds>();
        result.reset();
        devbackend::standInSetMessageReward(session.backend->store(), QStringLiteral("m1"),
                                            Json{{"status", "already_shared"}, {"by_you", c.byYou}});
        open(true);
        ids.complete(QStringList{QStringLiteral("m1")});
        ASSERT_TRUE(test::pumpUntil([&] { return moment() && moment()->title() == QStringLiteral("Sent to Ann"); }));
        int asked = 0;
        nextPass(&asked);
        ASSERT_TRUE(test::pumpUntil([&] { return moment()->note().has_value(); }));
        EXPECT_EQ(moment()->footerText(), QString::fromUtf8(c.note));
        clock.advanceMs(ShareSentMoment::kExplainCloseMs);
        ASSERT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(test::pumpUntil([&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); return moment() == nullptr; }));
    }
}

} // namespace
} // namespace tolvik
