#pragma once

#include "models/chat/agents/item_decisions.h"
#include "providers/agent_turns/approval_calls.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class ApprovalDecisionsNotifier;

using ApprovalOutcomeRule = std::function<ApprovalOutcome(const ApprovalChoice& choice, const Json& reply)>;

// Records a settled decision and drops the approval's buttons from the message.
void settleApproval(const ApprovalCalls& calls, ApprovalDecisionsNotifier* decisions, const QString& messageId,
                    const QString& approvalId, const ItemDecision& decision, bool stated);

// The text of a failure as the controls read it ("Exception: …" included).
QString approvalFailureText(std::exception_ptr failure);

// Answers one approval with one choice. Records the outcome and clears the
// approval's buttons once the server accepted it (or said it was already
// answered or gone: "Already handled"); gives none then, else the sentence
// to show. Never throws.
[[nodiscard]] QCoro::Task<std::optional<QString>> sendApprovalChoice(QString approvalId, ApprovalCalls calls,
                                                                     QPointer<ApprovalDecisionsNotifier> decisions,
                                                                     ApprovalChoice choice, QString messageId,
                                                                     ApprovalOutcomeRule outcome);

// Approvals shown for the first time in this process ignore taps for a moment,
// so a tap meant for what was there before does not decide them.
inline constexpr qint64 kApprovalArmMs = 700;
// None when there are no ids or their set was armed before; else a timer that
// marks the set armed and calls `onArmed`.
std::optional<TimerHandle> armApprovals(const QStringList& approvalIds, std::function<void()> onArmed);

} // namespace tolvik
