#include "database/cache_test_support.h"
#include "database/sharing/share_cache_helper.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

Share shareCacheGrant(const char* id, const char* permission = "view")
{
    return Share::fromJson(Json{{"id", id},
                                {"resource_type", "task"},
                                {"resource_id", "t1"},
                                {"target_type", "user"},
                                {"target_id", "me"},
                                {"permission", permission},
                                {"target_info", {{"id", "me"}, {"display_name", "Me"}}},
                                {"sharer_info", {{"id", "ana"}, {"display_name", "Ana"}}},
                                {"invite_token", "tok"},
                                {"inherited_from", "goal-1"}});
}

QStringList shareCacheIds(const QList<Share>& shares)
{
    QStringList ids;
    for (const Share& share : shares)
        ids << share.id;
    return ids;
}

} // namespace

class ShareCacheTest : public test::CacheFolderTest
{
protected:
    // Ana's and Bo's, one file.
    ShareCacheHelper cache{QStringLiteral("ana")};
    ShareCacheHelper bos{QStringLiteral("bo")};
};

TEST_F(ShareCacheTest, ListsAreKeptPerUserAndTypeAndAllTypesIsItsOwnList)
{
    test::waitForTask(cache.saveShares(ResourceType::Task, {shareCacheGrant("a"), shareCacheGrant("b")}));
    test::waitForTask(cache.saveShares(std::nullopt, {shareCacheGrant("c")}));
    test::waitForTask(cache.saveShares(ResourceType::Document, {shareCacheGrant("d")}));
    test::waitForTask(bos.saveShares(ResourceType::Task, {shareCacheGrant("e")}));

    EXPECT_EQ(shareCacheIds(test::waitForTask(cache.getShares(ResourceType::Task))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(shareCacheIds(test::waitForTask(cache.getShares(std::nullopt))), QStringList{QStringLiteral("c")});

    // An empty save removes only that user's list of that type.
    test::waitForTask(cache.saveShares(ResourceType::Task, {}));
    EXPECT_TRUE(test::waitForTask(cache.getShares(ResourceType::Task)).isEmpty());
    EXPECT_EQ(shareCacheIds(test::waitForTask(cache.getShares(std::nullopt))), QStringList{QStringLiteral("c")});
    EXPECT_EQ(shareCacheIds(test::waitForTask(cache.getShares(ResourceType::Document))),
              QStringList{QStringLiteral("d")});
    EXPECT_EQ(shareCacheIds(test::waitForTask(bos.getShares(ResourceType::Task))), QStringList{QStringLiteral("e")});
}

TEST_F(ShareCacheTest, ADuplicateIdKeepsTheLaterGrantAndDisplayExtrasAreNotStored)
{
    test::waitForTask(cache.saveShares(ResourceType::Task, {shareCacheGrant("a", "view"), shareCacheGrant("a", "edit")}));
    const QList<Share> read = test::waitForTask(cache.getShares(ResourceType::Task));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().permission, SharePermission::Edit);
    EXPECT_FALSE(read.first().targetInfo);
    EXPECT_FALSE(read.first().sharerInfo);
    EXPECT_FALSE(read.first().inviteToken);
    EXPECT_FALSE(read.first().inheritedFrom);
    EXPECT_EQ(read.first().targetId, std::optional<QString>(QStringLiteral("me")));
}

TEST_F(ShareCacheTest, ClearingEmptiesEveryUsersGrants)
{
    test::waitForTask(cache.saveShares(ResourceType::Task, {shareCacheGrant("a")}));
    test::waitForTask(bos.saveShares(std::nullopt, {shareCacheGrant("b")}));
    test::waitForTask(cache.clearAll());
    EXPECT_TRUE(test::waitForTask(cache.getShares(ResourceType::Task)).isEmpty());
    EXPECT_TRUE(test::waitForTask(bos.getShares(std::nullopt)).isEmpty());
}

} // namespace tolvik
