#pragma once

#include "models/chat/agents/decision_items.h"
#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// The preview of a plan approval and the words of its outcome. Pure.
struct PlanPreview
{
    QString title;   // trimmed, "" when absent
    QString summary; // trimmed, "" when absent
    std::optional<QString> documentId; // the plan document; none when blank

    // Only an object whose "type" is "plan".
    static std::optional<PlanPreview> tryParse(const Json* preview);

    bool operator==(const PlanPreview&) const = default;
};

// What a plan decision reads once the general approval outcome is known: none
// keeps a failed general outcome as it is; otherwise "Sent back" for a reject
// and "Plan approved" for anything else, with no route and no failure.
std::optional<QString> planOutcomeLabel(const ApprovalChoice& choice, bool generalOutcomeFailed);

} // namespace tolvik
