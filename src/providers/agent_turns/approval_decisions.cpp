#include "providers/agent_turns/approval_decisions.h"

#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<ItemDecision> ApprovalDecisions::decisionOf(const QString& approvalId) const
{
    const auto it = decisions.constFind(approvalId);
    if (it == decisions.constEnd())
        return std::nullopt;
    return *it;
}

bool ApprovalDecisions::messageDecided(const QString& messageId, const QList<ChatMessageAction>& actions) const
{
    const QStringList ids = actionApprovalIds(actions);
    if (ids.isEmpty())
        return !decidedOn.value(messageId).isEmpty();
    for (const QString& id : ids) {
        if (!decisions.contains(id))
            return false;
    }
    return true;
}

bool ApprovalDecisions::outcomeIsRestated(const std::optional<Json>& aiContext) const
{
    const Json* outcome = aiContext ? JsonRead::object(*aiContext, "approval_outcome") : nullptr;
    if (!outcome)
        return false;
    const std::optional<QString> id = JsonRead::text(*outcome, "approval_id");
    return id && statedIds.contains(*id);
}

void ApprovalDecisionsNotifier::record(const QString& messageId, const QString& approvalId,
                                       const ItemDecision& decision, bool stated)
{
    ApprovalDecisions next = state();
    next.decisions.insert(approvalId, decision);
    QStringList& ids = next.decidedOn[messageId];
    ids.removeAll(approvalId);
    ids.append(approvalId);
    if (stated)
        next.statedIds.insert(approvalId);
    setState(std::move(next));
}

QStringList watchDecidedOn(Watch& watch, const QString& messageId)
{
    return watch.watch(approvalDecisionsProvider).decidedOnMessage(messageId);
}

bool watchMessageDecided(Watch& watch, const QString& messageId, const QList<ChatMessageAction>& actions)
{
    return watch.watch(approvalDecisionsProvider).messageDecided(messageId, actions);
}

bool watchApprovalOutcomeIsRestated(Watch& watch, const std::optional<Json>& aiContext)
{
    return watch.watch(approvalDecisionsProvider).outcomeIsRestated(aiContext);
}

const Provider<ApprovalDecisionsNotifier> approvalDecisionsProvider{
    "approvalDecisionsProvider", [](StateContainer& c) {
        auto holder = std::make_unique<ApprovalDecisionsNotifier>();
        auto& userId = c.read(ownUserIdProvider);
        QObject::connect(&userId, &StateNotifierBase::changed, holder.get(),
                         [raw = holder.get()] { raw->forgetAll(); });
        return holder;
    }};

} // namespace tolvik
