#include "providers/wallet/reward_celebration_notifier.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

RewardGranted celebrationReward(const char* kind, const QString& source, qint64 knowledge = 1, qint64 credits = 0)
{
    RewardGranted reward;
    reward.kind = QString::fromLatin1(kind);
    reward.sourceId = source;
    reward.amounts.set(QStringLiteral("knowledge"), knowledge);
    if (credits)
        reward.amounts.set(QStringLiteral("credits"), credits);
    return reward;
}

QStringList cardKeys(const RewardCelebrationQueue& queue)
{
    return queue.current() ? queue.current()->keys() : QStringList{};
}

TEST(RewardCelebrationQueue, TheSameRewardShowsOnceUntil256OtherKeysWereRemembered)
{
    struct Case { int others; bool acceptedAgain; };
    for (const Case c : {Case{255, false}, Case{256, true}}) {
        RewardCelebrationQueue queue;
        const RewardGranted reward = celebrationReward("message", QStringLiteral("m1"));
        EXPECT_TRUE(queue.offer(reward));
        EXPECT_FALSE(queue.offer(reward));
        for (int i = 0; i < c.others; ++i)
            queue.offer(celebrationReward("bug_report", QStringLiteral("b%1").arg(i)));
        EXPECT_EQ(queue.offer(reward), c.acceptedAgain) << c.others;
    }
}

TEST(RewardCelebrationQueue, KnowledgeRewardsGatherOnOneCardAndOthersWaitForTheirOwn)
{
    RewardCelebrationQueue queue;
    queue.offer(celebrationReward("bug_report", QStringLiteral("first"), 0, 20));
    // Waiting behind the bug report: message, bug report, document.
    queue.offer(celebrationReward("message", QStringLiteral("m1"), 3));
    queue.offer(celebrationReward("bug_report", QStringLiteral("b2"), 0, 5));
    queue.offer(celebrationReward("document", QStringLiteral("d1"), 4, 2));
    EXPECT_EQ(cardKeys(queue), QStringList{QStringLiteral("bug_report:first")});
    queue.dismiss(cardKeys(queue));
    EXPECT_EQ(cardKeys(queue), (QStringList{QStringLiteral("message:m1"), QStringLiteral("document:d1")}));
    const RewardCelebration& card = *queue.current();
    EXPECT_EQ(card.detail(), QStringLiteral("for 1 message and a document"));
    EXPECT_EQ(card.amounts(), (CurrencyAmounts{{QStringLiteral("knowledge"), 7}, {QStringLiteral("credits"), 2}}));
    // A message arriving while the knowledge card shows joins it: the same card grows.
    const RewardCelebrationCardRef before = queue.current();
    queue.offer(celebrationReward("message", QStringLiteral("m2")));
    EXPECT_NE(queue.current(), before);
    EXPECT_EQ(queue.current()->detail(), QStringLiteral("for 2 messages and a document"));
    queue.dismiss(cardKeys(queue));
    EXPECT_EQ(cardKeys(queue), QStringList{QStringLiteral("bug_report:b2")});
    queue.dismiss(cardKeys(queue));
    EXPECT_FALSE(queue.current());
}

TEST(RewardCelebrationQueue, ARewardOfAKindNotShownIsDroppedWhenItsTurnComes)
{
    bool knowledgeAllowed = true;
    RewardCelebrationQueue queue([&](const QString& kind) { return rewardKindShown(kind, true, knowledgeAllowed); });
    queue.offer(celebrationReward("bug_report", QStringLiteral("b1")));
    queue.offer(celebrationReward("link_share", QStringLiteral("l1")));
    queue.offer(celebrationReward("bug_report", QStringLiteral("b2")));
    knowledgeAllowed = false;
    queue.dismiss(cardKeys(queue));
    EXPECT_EQ(cardKeys(queue), QStringList{QStringLiteral("bug_report:b2")});
    EXPECT_FALSE(queue.offer(celebrationReward("link_share", QStringLiteral("l1")))) << "its key stays seen";
}

TEST(RewardCelebrationQueue, AClaimHoldsARewardUntilItIsReleased)
{
    struct Case { bool consumed; bool shows; };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        RewardCelebrationQueue queue;
        const QString key = QStringLiteral("message:m1");
        queue.claim(key);
        EXPECT_TRUE(queue.offer(celebrationReward("message", QStringLiteral("m1"))));
        EXPECT_FALSE(queue.current()) << "held while claimed";
        queue.release(key, c.consumed);
        EXPECT_EQ(queue.current() != nullptr, c.shows) << c.consumed;
        EXPECT_FALSE(queue.isClaimed(key));
    }
    // Released as consumed before it arrived: refused when it comes.
    RewardCelebrationQueue queue;
    queue.release(QStringLiteral("message:m9"), true);
    EXPECT_FALSE(queue.offer(celebrationReward("message", QStringLiteral("m9"))));
}

TEST(RewardCelebrationQueue, AClaimTakesARewardOffAMergedCardButNeverTheLastOne)
{
    RewardCelebrationQueue queue;
    queue.offer(celebrationReward("message", QStringLiteral("m1")));
    queue.claim(QStringLiteral("message:m1"));
    EXPECT_EQ(cardKeys(queue), QStringList{QStringLiteral("message:m1")}) << "its pop-up is not withdrawn";
    queue.release(QStringLiteral("message:m1"), false);
    queue.offer(celebrationReward("message", QStringLiteral("m2")));
    queue.offer(celebrationReward("document", QStringLiteral("d1")));
    ASSERT_EQ(queue.current()->detail(), QStringLiteral("for 2 messages and a document"));
    queue.claim(QStringLiteral("message:m2"));
    EXPECT_EQ(cardKeys(queue), (QStringList{QStringLiteral("message:m1"), QStringLiteral("document:d1")}));
    EXPECT_EQ(queue.current()->detail(), QStringLiteral("for 1 message and a document"));
}

TEST(RewardCelebration, AmountsSumInFirstSeenOrderAndLaterLabelsWin)
{
    RewardGranted first = celebrationReward("message", QStringLiteral("m1"), 5);
    first.amounts = CurrencyAmounts{{QStringLiteral("gov:acme"), 3}, {QStringLiteral("knowledge"), 5}};
    first.labels.insert(QStringLiteral("gov:acme"), QStringLiteral("Acorn"));
    first.detail = QStringLiteral("for a good answer");
    RewardGranted second = celebrationReward("message", QStringLiteral("m2"), 4000000000LL);
    second.labels.insert(QStringLiteral("gov:acme"), QStringLiteral("Acorn II"));
    const RewardCelebration one({first});
    EXPECT_EQ(one.detail(), QStringLiteral("for a good answer"));
    const RewardCelebration both({first, second});
    EXPECT_EQ(both.amounts(), (CurrencyAmounts{{QStringLiteral("gov:acme"), 3},
                                               {QStringLiteral("knowledge"), 4000000005LL}}));
    EXPECT_EQ(both.labels().value(QStringLiteral("gov:acme")), QStringLiteral("Acorn II"));
    EXPECT_EQ(both.detail(), QStringLiteral("for 2 messages"));
}

TEST(RewardCelebrationNotifier, ANewRewardRefreshesOnceAndAnAccountSwitchClearsTheCard)
{
    int refreshed = 0;
    std::vector<std::optional<QString>> listened;
    RewardCelebrationNotifier celebration(
        {}, [&](const RewardGranted&) { ++refreshed; },
        [&](const std::optional<QString>& userId) { listened.push_back(userId); });
    celebration.offer(celebrationReward("message", QStringLiteral("m1")));
    celebration.userChanged(QStringLiteral("ann"));
    EXPECT_TRUE(celebration.state().current) << "the first sign-in clears nothing";
    celebration.offer(celebrationReward("message", QStringLiteral("m1")));
    EXPECT_EQ(refreshed, 1);
    celebration.userChanged(QStringLiteral("bob"));
    EXPECT_FALSE(celebration.state().current);
    EXPECT_TRUE(celebration.queue().offer(celebrationReward("message", QStringLiteral("m1")))) << "nothing carries over";
    celebration.publish();
    celebration.userChanged(std::nullopt);
    EXPECT_FALSE(celebration.state().current) << "signing out clears it too";
    EXPECT_EQ(listened, (std::vector<std::optional<QString>>{QStringLiteral("ann"), QStringLiteral("bob"), std::nullopt}));
    // Closing the window leaves the account's listening to its other windows.
    celebration.userChanged(QStringLiteral("bob"));
    celebration.dispose();
    EXPECT_EQ(listened.back(), QStringLiteral("bob"));
}

} // namespace
} // namespace tolvik
