#include "providers/wallet/knowledge_reward_lookup.h"

#include "providers/session/account_session_provider.h"
#include "services/dashboard/knowledge_reward_service.h"

#include <memory>

namespace tolvik {

namespace {

QCoro::Task<MessageKnowledgeReward> knowledgeRewardLookupFetch(std::shared_ptr<KnowledgeRewardService> client,
                                                               QStringList ids)
{
    co_return co_await client->fetchCombined(std::move(ids));
}

} // namespace

KnowledgeRewardLookup knowledgeRewardLookup(StateContainer* window)
{
    auto client = std::make_shared<KnowledgeRewardService>(window ? windowTokensAtCall(*window)
                                                                  : std::function<std::optional<QString>()>());
    return [client](QStringList ids) {
        return knowledgeRewardLookupFetch(client, std::move(ids));
    };
}

} // namespace tolvik
