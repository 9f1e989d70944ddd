#include "database/cache/app_cache_database.h"
#include "database/cache_test_support.h"
#include "models/agents/agent_task.h"
#include "services/account/account_cleanup.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

class AgentTaskSignOutTest : public test::CacheFolderTest
{
protected:
    ~AgentTaskSignOutTest() override { test::waitForTask(AppCacheDatabase::instance().close()); }
};

TEST_F(AgentTaskSignOutTest, TheSignOutSlotEmptiesTheCachedRuns)
{
    AppCacheDatabase& cache = AppCacheDatabase::instance();
    test::waitForTask(cache.saveAgentTasks({AgentTask::fromJson(
        Json{{"id", "r1"}, {"user_id", "u-1"}, {"prompt", "p"}, {"team_id", "t-1"}, {"created_at", "2026-03-04T05:06:07Z"}})}));
    ASSERT_EQ(test::waitForTask(cache.getAgentTasks()).size(), 1);

    AccountSlots slots;
    AccountSlots::registerBuiltIns(slots);
    test::waitForTask(slots.run(AccountSlot::AppCacheDatabaseClear, AccountSlotContext{QStringLiteral("u-1"), std::nullopt}));
    EXPECT_TRUE(test::waitForTask(cache.getAgentTasks()).isEmpty());
}

} // namespace tolvik
