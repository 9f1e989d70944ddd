#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <functional>

namespace tolvik {

class AccountSession;
class KnowledgeRewardService;
struct MessageKnowledgeReward;

// The account's reward client, asking with its credentials.
KnowledgeRewardService& sessionKnowledgeRewards(AccountSession& session);

// What posted messages earned, taken as one; fails with RewardLookupError.
using KnowledgeRewardLookup = std::function<QCoro::Task<MessageKnowledgeReward>(QStringList messageIds)>;

class StateContainer;

// Asks as the account signed in on `window` when each lookup starts; no window: as nobody.
KnowledgeRewardLookup knowledgeRewardLookup(StateContainer* window);

} // namespace tolvik
