#include "providers/wallet/knowledge_reward_lookup.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/dashboard/knowledge_reward_service.h"
#include "services/session/account_session.h"
#include "services/session/session_service.h"

#include <QPointer>

#include <memory>

namespace tolvik {

namespace {

QCoro::Task<MessageKnowledgeReward> knowledgeRewardLookupFetch(QPointer<StateContainer> window, QStringList ids)
{
    if (!window)
        co_return MessageKnowledgeReward{};
    // The account signed in when the lookup starts asks through its own client.
    if (AccountSession* session = sessionOf(*window))
        co_return co_await sessionKnowledgeRewards(*session).fetchCombined(std::move(ids));
    // A window without a session asks with the tokens it was given (none: nothing is asked).
    auto client = std::make_shared<KnowledgeRewardService>(windowTokensAtCall(*window));
    co_return co_await client->fetchCombined(std::move(ids));
}

} // namespace

KnowledgeRewardService& sessionKnowledgeRewards(AccountSession& session)
{
    return sessionService<KnowledgeRewardService>(session, [](AccountSession& owner) {
        return std::make_unique<KnowledgeRewardService>(owner.credentials().currentToken);
    });
}

KnowledgeRewardLookup knowledgeRewardLookup(StateContainer* window)
{
    QPointer<StateContainer> guard(window);
    return [guard](QStringList ids) { return knowledgeRewardLookupFetch(guard, std::move(ids)); };
}

} // namespace tolvik
