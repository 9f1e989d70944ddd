#include "models/chat/agents/plan_preview.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<PlanPreview> PlanPreview::tryParse(const Json* preview)
{
    if (!preview || JsonRead::text(*preview, "type") != QLatin1String("plan"))
        return std::nullopt;
    PlanPreview plan;
    plan.title = JsonRead::text(*preview, "title").value_or(QString()).trimmed();
    plan.summary = JsonRead::text(*preview, "summary").value_or(QString()).trimmed();
    const QString documentId = JsonRead::text(*preview, "document_id").value_or(QString()).trimmed();
    if (!documentId.isEmpty())
        plan.documentId = documentId;
    return plan;
}

std::optional<QString> planOutcomeLabel(const ApprovalChoice& choice, bool generalOutcomeFailed)
{
    if (generalOutcomeFailed)
        return std::nullopt;
    return choice.isReject ? QStringLiteral("Sent back") : QStringLiteral("Plan approved");
}

} // namespace tolvik
