#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

enum class KnowledgeRewardStatus { None, Pending, Awarded, Unscored, AlreadyShared };

// The knowledge points one posted message earned, or why it earned none.
struct MessageKnowledgeReward
{
    KnowledgeRewardStatus status = KnowledgeRewardStatus::None;
    int points = 0;
    std::optional<QString> reason;
    bool byYou = false;

    // Judged as not worth points.
    bool notUseful() const;
    static MessageKnowledgeReward fromJson(const Json& json);
    // The reward of several messages taken as one.
    static MessageKnowledgeReward combine(const QList<MessageKnowledgeReward>& rewards);
};

} // namespace tolvik
