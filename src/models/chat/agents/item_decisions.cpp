#include "models/chat/agents/item_decisions.h"

#include "models/chat/agents/plan_preview.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

const QStringList kUndoPreviewTypes{QStringLiteral("document_contribution_undo"),
                                    QStringLiteral("library_organise_undo"), QStringLiteral("blocker_clear_undo"),
                                    QStringLiteral("wendo_pass_undo"), QStringLiteral("time_reassign_undo")};

bool isUndoPreview(const std::optional<Json>& preview)
{
    return preview && kUndoPreviewTypes.contains(JsonRead::text(*preview, "type").value_or(QString()));
}

QList<DecisionItem> withDecidedItems(const QList<DecisionItem>& items, const Json* aiContext,
                                     const QStringList& decidedIds, const ItemDecisions& decisions)
{
    QList<DecisionItem> out = items;
    QStringList present;
    for (const DecisionItem& item : items)
        present.append(decisionApprovalId(item));
    const QList<StoredApprovalPreview> stored = storedApprovalPreviews(aiContext);
    const QuestionCardPreviews questions = questionCardPreviews(aiContext);
    for (const QString& id : decidedIds) {
        if (present.contains(id))
            continue;
        present.append(id);
        const auto decision = decisions.constFind(id);
        const bool question = decision != decisions.constEnd()
            && (std::holds_alternative<ItemAnswered>(*decision) || std::holds_alternative<ItemClosed>(*decision));
        if (question) {
            for (const auto& [questionId, card] : questions) {
                if (questionId == id) {
                    if (card)
                        out.append(QuestionItem{id, *card});
                    break;
                }
            }
            continue;
        }
        ApprovalItem item{id, std::nullopt, {}};
        for (const StoredApprovalPreview& preview : stored) {
            if (preview.approvalId == id) {
                item.preview = preview.preview;
                break;
            }
        }
        out.append(std::move(item));
    }
    return out;
}

ApprovalOutcome planOutcomeFrom(const ApprovalChoice& choice, const Json& reply)
{
    const ApprovalOutcome general = approvalOutcomeFrom(choice.isReject, reply);
    const std::optional<QString> label = planOutcomeLabel(choice, general.failed);
    if (!label)
        return general;
    return {*label, std::nullopt, false};
}

} // namespace tolvik
