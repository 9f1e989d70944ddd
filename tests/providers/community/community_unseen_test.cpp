#include "providers/community/community_unseen.h"

#include "dev_backend.h"
#include "providers/community/community_test_support.h"
#include "services/community/community_unseen_keys.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CommunityUnseenTest : public ::testing::Test, public test::CommunityAccounts
{
protected:
    std::unique_ptr<CommunityUnseenNotifier> unseen(
        std::function<QCoro::Task<std::optional<qint64>>(QString)> readStored = {})
    {
        CommunityUnseenNotifier::Deps deps;
        deps.service = &service;
        deps.prefs = &prefs();
        deps.clock = &process.clock();
        deps.onConnect = gatewayNeverConnects();
        deps.readStored = std::move(readStored);
        return std::make_unique<CommunityUnseenNotifier>(std::move(deps));
    }
    Preferences& prefs() { return process.context().preferences; }
    QList<devbackend::HttpRequest> asks() { return process.backend()->requestsTo(QStringLiteral("/api/v1/community/feed/unseen")); }
    QString countKey() const { return communityUnseenCountKey(ada.account().userId, acme); }
    QString seenKey() const { return communityLastSeenKey(ada.account().userId, acme); }
    void sixPostsByBo()
    {
        for (int i = 0; i < 6; ++i)
            post(bo, QStringLiteral("News %1").arg(i), acme);
    }
};

TEST_F(CommunityUnseenTest, TheFirstFetchAsksForAWeekAndStoresTheCount)
{
    sixPostsByBo();
    post(ada, QStringLiteral("My own"), acme);
    prefs().setInt(countKey(), 4);
    std::unique_ptr<CommunityUnseenNotifier> counter = unseen();
    counter->bind(acme, ada.account().userId);
    EXPECT_EQ(counter->state(), 4) << "the stored count shows at once";
    ASSERT_TRUE(test::pumpUntil([&] { return counter->state() == 6; }));
    EXPECT_EQ(prefs().getInt(countKey()), 6);
    ASSERT_EQ(asks().size(), 1);
    const Instant weekAgo = process.clock().now().plusMicros(-qint64(7) * 24 * 3600 * 1000000);
    EXPECT_EQ(asks().first().queryValue(QStringLiteral("since")), formatWireTime(weekAgo));
    EXPECT_EQ(asks().first().queryValue(QStringLiteral("team_id")), acme);

    // A visit resets it and the next fetch asks from then.
    process.clock().advanceMs(60'000);
    counter->markSeen();
    EXPECT_EQ(counter->state(), 0);
    EXPECT_EQ(prefs().getInt(countKey()), 0);
    EXPECT_EQ(prefs().getString(seenKey()), formatWireTime(process.clock().now()));
    test::waitForTask(counter->refreshCount());
    EXPECT_EQ(counter->state(), 0) << "nothing new since the visit";
    EXPECT_EQ(asks().last().queryValue(QStringLiteral("since")), formatWireTime(process.clock().now()));
}

TEST_F(CommunityUnseenTest, AVisitBeforeTheStoredCountIsReadKeepsZero)
{
    prefs().setInt(countKey(), 4);
    Completer<std::optional<qint64>> read;
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/community/feed/unseen"));
    std::unique_ptr<CommunityUnseenNotifier> counter =
        unseen([read](QString) -> QCoro::Task<std::optional<qint64>> { co_return co_await read.task(); });
    counter->bind(acme, ada.account().userId);
    EXPECT_EQ(counter->state(), 0);
    counter->markSeen();
    read.complete(std::optional<qint64>(4));
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    EXPECT_EQ(counter->state(), 0);
    EXPECT_EQ(prefs().getInt(countKey()), 0);
}

TEST_F(CommunityUnseenTest, FetchesMeanwhileJoinTheRunningOne)
{
    sixPostsByBo();
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/community/feed/unseen"));
    std::unique_ptr<CommunityUnseenNotifier> counter = unseen();
    counter->bind(acme, ada.account().userId);
    QCoro::Task<void> second = counter->refreshCount();
    QCoro::Task<void> third = counter->refreshCount();
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    process.backend()->stopHolding();
    test::waitForTask(std::move(second));
    test::waitForTask(std::move(third));
    EXPECT_EQ(counter->state(), 6);
    EXPECT_EQ(asks().size(), 1);
}

TEST_F(CommunityUnseenTest, ThePersonalSpaceReadsAndWritesNothing)
{
    sixPostsByBo();
    std::unique_ptr<CommunityUnseenNotifier> counter = unseen();
    counter->bind(std::nullopt, ada.account().userId);
    counter->markSeen();
    test::waitForTask(counter->refreshCount());
    EXPECT_EQ(counter->state(), 0);
    EXPECT_TRUE(asks().isEmpty());
    for (const QString& key : prefs().keys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("community:"))) << key.toStdString();

    // Moving to a workspace starts its own count; back in the personal space it is 0 again.
    counter->bind(acme, ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return counter->state() == 6; }));
    counter->bind(std::nullopt, ada.account().userId);
    EXPECT_EQ(counter->state(), 0);
}

} // namespace
} // namespace tolvik
