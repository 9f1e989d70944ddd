#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <QStringList>

#include <optional>
#include <variant>

namespace tolvik {

// What became of one approval after the user answered it.
struct ApprovalOutcome
{
    QString label;
    std::optional<QString> route; // an in-app location under "/app"
    bool failed = false;

    static ApprovalOutcome skipped() { return {QStringLiteral("Skipped"), std::nullopt, false}; }
    static ApprovalOutcome approved() { return {QStringLiteral("Approved"), std::nullopt, false}; }
    static ApprovalOutcome alreadyHandled() { return {QStringLiteral("Already handled"), std::nullopt, false}; }

    bool operator==(const ApprovalOutcome&) const = default;
};

// A question answered here: the answer maps as sent, one per question.
struct ItemAnswered
{
    QList<Json> answers;

    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const ItemAnswered&) const;
};

// A question that can no longer be answered here, and why.
struct ItemClosed
{
    QString note;

    bool operator==(const ItemClosed&) const = default;
};

// What was decided on one approval or question.
using ItemDecision = std::variant<ApprovalOutcome, ItemAnswered, ItemClosed>;
// One line for it: the outcome's label, "Answered", or the closing note.
QString itemDecisionText(const ItemDecision& decision);

// The outcome of a choice from the reply of the tool the approval released
// (`reply` is the answer object, holding "tool_result" when the tool ran).
ApprovalOutcome approvalOutcomeFrom(bool rejects, const Json& reply);

// The server's refusal of an approval answered before or gone since.
bool approvalIsSpent(const QString& errorText);
// Why a question cannot be answered any more; none keeps it open.
std::optional<QString> questionClosedNote(const QString& errorText);
// The sentence under a question whose answers did not go through.
QString questionRetryMessage(const QString& errorText);
// The ids sorted and joined by ",": one key for a set of approvals, whatever their order.
QString approvalSetKey(QStringList approvalIds);

// The preview of a pending action, kept on the message that asked for approval.
struct StoredApprovalPreview
{
    QString approvalId;
    Json preview; // an object

    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const StoredApprovalPreview&) const;
};

// The object entries of the "approval_previews" object, in stored order;
// none when there is no such object.
QList<StoredApprovalPreview> storedApprovalPreviews(const Json* metadata);

// The e-mail an "email" approval would send in the user's name.
struct MailSendArguments
{
    std::optional<QString> fromAddress;
    QStringList recipients;
    std::optional<QString> subject;
    QString body;
    QStringList attachments;

    bool operator==(const MailSendArguments&) const = default;
};

std::optional<MailSendArguments> mailSendFromPreview(const Json& preview);
// The first three, then " +N more" for the others.
QString recipientSummary(const QStringList& recipients);

} // namespace tolvik
