#pragma once

#include "models/chat/composer/message_attachments.h"
#include "models/linked_work/question_card_preview.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace tolvik {

// What an agent's message asks the user to decide, one item per approval id,
// from its action buttons and the previews kept in its metadata. Pure.

// One button of an approval.
struct ApprovalChoice
{
    // verb ":" label ":" value ":" then "remember" when the action remembers:
    // two buttons that differ only in that get different keys.
    QString key;
    QString label; // trimmed; "Skip" for a blank reject, else "Approve"
    bool isReject = false;
    std::optional<QString> value;
    bool remember = false;

    static ApprovalChoice fromAction(const ChatMessageAction& action);

    bool operator==(const ApprovalChoice&) const = default;
};

struct ApprovalItem
{
    QString approvalId;
    std::optional<Json> preview; // the stored preview object of this approval
    QList<ApprovalChoice> choices; // in the order of the message's actions
};

struct QuestionItem
{
    QString approvalId;
    QuestionCardPreview preview;
};

using DecisionItem = std::variant<ApprovalItem, QuestionItem>;
QString decisionApprovalId(const DecisionItem& item);

// The stored preview objects of a message by approval id: every entry of its
// metadata's "approval_previews" whose value is an object.
using ApprovalPreviewEntries = QList<std::pair<QString, Json>>;

// Actions grouped by approval id, groups in order of their first action;
// "open" actions and actions without an id form nothing. A group with an
// "answer" action is a question item, or nothing without a readable card.
QList<DecisionItem> decisionItems(const QList<ChatMessageAction>& actions, const ApprovalPreviewEntries& storedPreviews,
                                  const QuestionCardPreviews& questionPreviews);
// Distinct approval ids of the deciding actions, first seen first.
QStringList actionApprovalIds(const QList<ChatMessageAction>& actions);

} // namespace tolvik
