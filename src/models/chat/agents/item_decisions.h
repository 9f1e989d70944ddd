#pragma once

#include "models/agents/approval_outcome.h"
#include "models/chat/agents/decision_items.h"
#include "utils/json/json_fwd.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// The latest decision per approval id, as this run of the app recorded it.
using ItemDecisions = QHash<QString, ItemDecision>;

// The items followed by the decided ones whose buttons are gone: a question
// decided as answered or closed comes back with its question card (nothing
// without one), anything else as an approval with its stored preview and no
// choices. Ids already among the items are skipped.
QList<DecisionItem> withDecidedItems(const QList<DecisionItem>& items, const Json* aiContext,
                                     const QStringList& decidedIds, const ItemDecisions& decisions);

// The outcome of a plan decision: a failed tool result stands; otherwise
// "Sent back" or "Plan approved", with no route.
ApprovalOutcome planOutcomeFrom(const ApprovalChoice& choice, const Json& reply);

// The preview types of actions already carried out that offer a way back;
// they are undo links, never decisions or stored bodies.
extern const QStringList kUndoPreviewTypes;
bool isUndoPreview(const std::optional<Json>& preview);

} // namespace tolvik
