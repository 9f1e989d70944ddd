#pragma once

#include "models/dashboard/message_knowledge_reward.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

// A reward lookup that failed: a time-out, a refused status or a shapeless body.
class RewardLookupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One lookup's answer body as a reward; throws RewardLookupError for a body that is not an object.
MessageKnowledgeReward knowledgeRewardAnswer(const Json& body);

// Asks the backend what posted messages earned. Holds nothing between calls.
class KnowledgeRewardService
{
public:
    static constexpr int kMaxIds = 8;
    static constexpr qint64 kRequestTimeoutMs = 1500;

    // Asks with `tokens`, its account's (none: nobody's, so every answer is "none").
    explicit KnowledgeRewardService(std::function<std::optional<QString>()> tokens);

    // One request per id (the first kMaxIds, all at once), each cut off after
    // kRequestTimeoutMs; throws RewardLookupError.
    [[nodiscard]] QCoro::Task<MessageKnowledgeReward> fetchCombined(QStringList messageIds);
    [[nodiscard]] QCoro::Task<MessageKnowledgeReward> fetch(QString messageId);

private:
    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
