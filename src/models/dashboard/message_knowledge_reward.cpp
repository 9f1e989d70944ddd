#include "models/dashboard/message_knowledge_reward.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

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

} // namespace tolvik
