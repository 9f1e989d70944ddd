// Reward answers of posted messages: any JSON reads to a reward without throwing (a non-object
// through the lookup's decoder fails only with RewardLookupError), points are never negative after
// combining, and combining an answer alone or twice keeps its status.
#include "support/fuzz_support.h"

#include "services/dashboard/knowledge_reward_service.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    try {
        (void)knowledgeRewardAnswer(*input);
    } catch (const RewardLookupError&) {
        if (input->is_object())
            fuzz::fail("an object is always an answer", QString::fromStdString(input->dump()));
    }
    if (!input->is_object())
        return 0;
    const MessageKnowledgeReward reward = MessageKnowledgeReward::fromJson(*input);
    const MessageKnowledgeReward alone = MessageKnowledgeReward::combine({reward});
    const MessageKnowledgeReward twice = MessageKnowledgeReward::combine({reward, reward});
    if (alone.points < 0 || twice.points < 0)
        fuzz::fail("combined points are never negative", QString::fromStdString(input->dump()));
    if (alone.status != twice.status)
        fuzz::fail("an answer twice combines as it does once", QString::fromStdString(input->dump()));
    if (reward.status == KnowledgeRewardStatus::Awarded && reward.points > 0
        && (alone.status != KnowledgeRewardStatus::Awarded || alone.points != reward.points))
        fuzz::fail("positive awarded points stand alone", QString::fromStdString(input->dump()));
    return 0;
}
