#include "services/dashboard/knowledge_reward_service.h"

#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/async_errors.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <utility>
#include <vector>

namespace tolvik {

MessageKnowledgeReward knowledgeRewardAnswer(const Json& body)
{
    if (!body.is_object())
        throw RewardLookupError("reward lookup answered a non-object");
    return MessageKnowledgeReward::fromJson(body);
}

KnowledgeRewardService::KnowledgeRewardService(std::function<std::optional<QString>()> tokens)
    : _tokens(std::move(tokens))
{
}

QCoro::Task<MessageKnowledgeReward> KnowledgeRewardService::fetch(QString messageId)
{
    const std::optional<QString> token = _tokens ? _tokens() : std::nullopt;
    if (!token || token->isEmpty())
        co_return MessageKnowledgeReward{};
    // An id that is no path segment fails as the backend's "not_found", never read as a 404 answer.
    const QString path = QStringLiteral("/rewards/messages/") + BackendJsonClient::pathPart(messageId);
    const BackendJsonClient client(_tokens);
    Json body;
    std::optional<int> refused;
    try {
        body = co_await client.get(path);
    } catch (const BackendApiException& error) {
        if (!error.status())
            throw;
        refused = error.status();
    }
    if (refused == 404)
        co_return MessageKnowledgeReward{};
    if (refused)
        throw RewardLookupError("reward lookup answered " + std::to_string(*refused));
    co_return knowledgeRewardAnswer(body);
}

QCoro::Task<MessageKnowledgeReward> KnowledgeRewardService::fetchCombined(QStringList messageIds)
{
    std::vector<QCoro::Task<MessageKnowledgeReward>> lookups;
    for (qsizetype i = 0; i < messageIds.size() && i < kMaxIds; ++i)
        lookups.push_back(withTimeout(fetch(messageIds.at(i)), kRequestTimeoutMs));
    QList<MessageKnowledgeReward> answers;
    bool timedOut = false;
    for (auto& lookup : lookups) {
        try {
            answers.append(co_await std::move(lookup));
        } catch (const TimeoutError&) {
            timedOut = true;
        }
    }
    if (timedOut)
        throw RewardLookupError("reward lookup timed out");
    co_return MessageKnowledgeReward::combine(answers);
}

} // namespace tolvik
