#pragma once

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <functional>

namespace tolvik {

struct MessageKnowledgeReward;

// What posted messages earned, taken as one; fails with RewardLookupError. Each lookup keeps its
// own client until its answer.
using KnowledgeRewardLookup = std::function<QCoro::Task<MessageKnowledgeReward>(QStringList messageIds)>;

class StateContainer;

// Asks as the account signed in on `window` when each lookup starts; no window: as nobody.
KnowledgeRewardLookup knowledgeRewardLookup(StateContainer* window);

} // namespace tolvik
