#include "providers/wallet/knowledge_reward_lookup.h"

#include "api_context.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/dashboard/knowledge_reward_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(KnowledgeRewardLookup, AsksAsTheWindowsAccountThroughItsSessionsClient)
{
    test::TestProcessContext process;
    test::TestWindow window{process};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    const KnowledgeRewardLookup lookup = knowledgeRewardLookup(&window.state());
    const QString path = QStringLiteral("/api/v1/rewards/messages/m1");

    // Signed out: nobody asks, and the reward is plain none.
    EXPECT_EQ(test::waitForTask(lookup({QStringLiteral("m1")})).status, KnowledgeRewardStatus::None);
    EXPECT_TRUE(process.backend()->requestsTo(path).isEmpty());

    window.signIn(ada);
    devbackend::standInSetMessageReward(process.backend()->store(), QStringLiteral("m1"),
                                        Json{{"status", "awarded"}, {"points", 3}});
    const MessageKnowledgeReward reward = test::waitForTask(lookup({QStringLiteral("m1")}));
    EXPECT_EQ(reward.status, KnowledgeRewardStatus::Awarded);
    EXPECT_EQ(reward.points, 3);
    ASSERT_EQ(process.backend()->requestsTo(path).size(), 1);
    AccountSession* session = sessionOf(window.state());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(&sessionKnowledgeRewards(*session), &sessionKnowledgeRewards(*session)) << "one client per account";
}

} // namespace
} // namespace tolvik
