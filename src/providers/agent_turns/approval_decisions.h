#pragma once

#include "models/chat/agents/item_decisions.h"
#include "models/chat/composer/message_attachments.h"
#include "providers/state/provider.h"
#include "utils/json/json_fwd.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

// What the user decided on agent approvals and questions while the app runs.
// Nothing is kept on disk: after a restart the message's own buttons and
// stored previews tell the rest.
struct ApprovalDecisions
{
    ItemDecisions decisions;               // the latest decision per approval id
    QHash<QString, QStringList> decidedOn; // message id -> approval ids, oldest first, each once
    QSet<QString> statedIds;               // outcomes the app shows itself

    QStringList decidedOnMessage(const QString& messageId) const { return decidedOn.value(messageId); }
    std::optional<ItemDecision> decisionOf(const QString& approvalId) const;
    // With approving actions: each has a decision; without: something was decided here.
    bool messageDecided(const QString& messageId, const QList<ChatMessageAction>& actions) const;
    // The message only restates an outcome a card already shows.
    bool outcomeIsRestated(const std::optional<Json>& aiContext) const;

    bool operator==(const ApprovalDecisions&) const = default;
};

class ApprovalDecisionsNotifier final : public StateNotifier<ApprovalDecisions>
{
public:
    ApprovalDecisionsNotifier() : StateNotifier(ApprovalDecisions{}) {}

    // Called only once the server accepted the answer (or said it was answered before).
    void record(const QString& messageId, const QString& approvalId, const ItemDecision& decision, bool stated = false);
    // Another user signed in, or nobody is: every decision is forgotten.
    void forgetAll() { setState(ApprovalDecisions{}); }
};

// One per window's state container; empties whenever the signed-in user changes.
extern const Provider<ApprovalDecisionsNotifier> approvalDecisionsProvider;

class Watch;

// Readers for computed values: each recomputes when the decisions change and
// notifies only when its own answer did.
QStringList watchDecidedOn(Watch& watch, const QString& messageId);
bool watchMessageDecided(Watch& watch, const QString& messageId, const QList<ChatMessageAction>& actions);
bool watchApprovalOutcomeIsRestated(Watch& watch, const std::optional<Json>& aiContext);

} // namespace tolvik
