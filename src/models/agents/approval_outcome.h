#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// What became of one approval after the user answered it.
struct ApprovalOutcome
{
    QString label;
    std::optional<QString> route; // an in-app location under "/app"
    bool failed = false;

    bool operator==(const ApprovalOutcome&) const = default;
};

// The outcome of a choice from the reply of the tool the approval released
// (`reply` is the answer object, holding "tool_result" when the tool ran).
ApprovalOutcome approvalOutcomeFrom(bool rejects, const Json& reply);

// The preview of a pending action, kept on the message that asked for approval.
struct StoredApprovalPreview
{
    QString approvalId;
    Json preview; // an object

    bool operator==(const StoredApprovalPreview&) const = default;
};

// The object entries of the "approval_previews" object, in stored order;
// none when there is no such object.
QList<StoredApprovalPreview> storedApprovalPreviews(const Json* metadata);

} // namespace tolvik
