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

namespace knowledge_reward_detail {

KnowledgeRewardStatus statusFromWire(const std::optional<QString>& wire)
{
    if (wire == QStringLiteral("pending"))
        return KnowledgeRewardStatus::Pending;
    if (wire == QStringLiteral("awarded"))
        return KnowledgeRewardStatus::Awarded;
    if (wire == QStringLiteral("unscored"))
        return KnowledgeRewardStatus::Unscored;
    if (wire == QStringLiteral("already_shared"))
        return KnowledgeRewardStatus::AlreadyShared;
    return KnowledgeRewardStatus::None;
}

} // namespace knowledge_reward_detail

MessageKnowledgeReward knowledgeRewardAnswer(const Json& body)
{
    if (!body.is_object())
        throw RewardLookupError("reward lookup answered a non-object");
    return MessageKnowledgeReward::fromJson(body);
}

bool MessageKnowledgeReward::notUseful() const
{
    return status == KnowledgeRewardStatus::None && reason == QStringLiteral("not_relevant");
}

MessageKnowledgeReward MessageKnowledgeReward::fromJson(const Json& json)
{
    MessageKnowledgeReward reward;
    reward.status = knowledge_reward_detail::statusFromWire(JsonRead::text(json, "status"));
    reward.points = static_cast<int>(JsonRead::truncatedInteger(json, "points").value_or(0));
    reward.reason = JsonRead::text(json, "reason");
    reward.byYou = JsonRead::boolean(json, "by_you").value_or(false);
    return reward;
}

MessageKnowledgeReward MessageKnowledgeReward::combine(const QList<MessageKnowledgeReward>& rewards)
{
    int sum = 0;
    bool anyPending = false;
    bool anyNotUseful = false;
    bool anyAlreadyShared = false;
    bool allSharedByYou = true;
    bool anyPlainNone = false;
    std::optional<QString> otherReason;
    for (const MessageKnowledgeReward& reward : rewards) {
        switch (reward.status) {
        case KnowledgeRewardStatus::Awarded:
            sum += reward.points;
            break;
        case KnowledgeRewardStatus::Pending:
            anyPending = true;
            break;
        case KnowledgeRewardStatus::AlreadyShared:
            anyAlreadyShared = true;
            allSharedByYou = allSharedByYou && reward.byYou;
            break;
        case KnowledgeRewardStatus::Unscored:
            if (!otherReason)
                otherReason = reward.reason.value_or(QStringLiteral("unscored"));
            break;
        case KnowledgeRewardStatus::None:
            if (reward.notUseful())
                anyNotUseful = true;
            else if (!reward.reason)
                anyPlainNone = true;
            else if (!otherReason)
                otherReason = reward.reason;
            break;
        }
    }
    MessageKnowledgeReward combined;
    if (sum > 0) {
        combined.status = KnowledgeRewardStatus::Awarded;
        combined.points = sum;
    } else if (anyPending) {
        combined.status = KnowledgeRewardStatus::Pending;
    } else if (anyNotUseful) {
        combined.reason = QStringLiteral("not_relevant");
    } else if (anyAlreadyShared) {
        combined.status = KnowledgeRewardStatus::AlreadyShared;
        combined.byYou = allSharedByYou;
    } else if (!anyPlainNone) {
        combined.reason = otherReason;
    }
    return combined;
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
