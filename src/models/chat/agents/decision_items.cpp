#include "models/chat/agents/decision_items.h"

namespace tolvik {
namespace {

bool decisionItemsDeciding(const ChatMessageAction& action)
{
    return action.verb() != QLatin1String("open") && action.approvalId() && !action.approvalId()->isEmpty();
}

} // namespace

ApprovalChoice ApprovalChoice::fromAction(const ChatMessageAction& action)
{
    ApprovalChoice choice;
    choice.isReject = action.verb() == QLatin1String("reject");
    choice.value = action.value();
    choice.remember = action.remember();
    choice.key = action.verb() + QLatin1Char(':') + action.label() + QLatin1Char(':') + action.value().value_or(QString())
        + QLatin1Char(':') + (choice.remember ? QStringLiteral("remember") : QString());
    choice.label = action.label().trimmed();
    if (choice.label.isEmpty())
        choice.label = choice.isReject ? QStringLiteral("Skip") : QStringLiteral("Approve");
    return choice;
}

QString decisionApprovalId(const DecisionItem& item)
{
    return std::visit([](const auto& each) { return each.approvalId; }, item);
}

QStringList actionApprovalIds(const QList<ChatMessageAction>& actions)
{
    QStringList ids;
    for (const ChatMessageAction& action : actions) {
        if (decisionItemsDeciding(action) && !ids.contains(*action.approvalId()))
            ids.append(*action.approvalId());
    }
    return ids;
}

QList<DecisionItem> decisionItems(const QList<ChatMessageAction>& actions, const ApprovalPreviewEntries& storedPreviews,
                                  const QuestionCardPreviews& questionPreviews)
{
    QList<DecisionItem> items;
    for (const QString& approvalId : actionApprovalIds(actions)) {
        QList<const ChatMessageAction*> group;
        bool asksQuestions = false;
        for (const ChatMessageAction& action : actions) {
            if (decisionItemsDeciding(action) && *action.approvalId() == approvalId) {
                group.append(&action);
                asksQuestions = asksQuestions || action.verb() == QLatin1String("answer");
            }
        }
        if (asksQuestions) {
            for (const auto& [id, card] : questionPreviews) {
                if (id == approvalId) {
                    if (card)
                        items.append(QuestionItem{approvalId, *card});
                    break;
                }
            }
            continue;
        }
        ApprovalItem item{approvalId, std::nullopt, {}};
        for (const auto& [id, preview] : storedPreviews) {
            if (id == approvalId) {
                item.preview = preview;
                break;
            }
        }
        for (const ChatMessageAction* action : group)
            item.choices.append(ApprovalChoice::fromAction(*action));
        items.append(std::move(item));
    }
    return items;
}

} // namespace tolvik
