#include "models/agent_turns/approval_previews.h"

#include "models/chat/agents/decision_items.h"
#include "models/chat/agents/item_decisions.h"
#include "utils/json/json_read.h"

namespace tolvik {

QList<StoredApprovalPreview> visibleApprovalPreviews(const QList<StoredApprovalPreview>& stored,
                                                     const QList<ChatMessageAction>& actions,
                                                     const QStringList& decidedIds)
{
    QStringList skip = actionApprovalIds(actions);
    skip.append(decidedIds);
    QList<StoredApprovalPreview> kept;
    for (const StoredApprovalPreview& preview : stored) {
        const QString type = JsonRead::text(preview.preview, "type").value_or(QString());
        if (skip.contains(preview.approvalId) || kUndoPreviewTypes.contains(type)
            || type == QLatin1String("thread_offer"))
            continue;
        kept.append(preview);
    }
    return kept;
}

} // namespace tolvik
