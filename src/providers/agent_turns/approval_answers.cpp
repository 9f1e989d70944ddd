#include "providers/agent_turns/approval_answers.h"

#include "providers/agent_turns/approval_decisions.h"
#include "utils/async/async_errors.h"
#include "utils/json/json_read.h"

#include <QSet>

namespace tolvik {
namespace {

// The approval sets that finished their arming delay in this process; it only grows.
QSet<QString>& approvalArmedCards()
{
    static QSet<QString> armed;
    return armed;
}

// Built outside the coroutine: GCC 12 cannot keep the literal's array across a suspension.
Json approvalAnswerOf(const QString& value)
{
    Json answer = Json::object();
    answer["answer"] = value;
    return answer;
}

} // namespace

void settleApproval(const ApprovalCalls& calls, ApprovalDecisionsNotifier* decisions, const QString& messageId,
                    const QString& approvalId, const ItemDecision& decision, bool stated)
{
    if (decisions && !decisions->isDisposed())
        decisions->record(messageId, approvalId, decision, stated);
    if (calls.clearActions)
        calls.clearActions(messageId, QSet<QString>{approvalId});
}

QString approvalFailureText(std::exception_ptr failure)
{
    return exceptionText(failure, QStringLiteral("Unknown error"));
}

QCoro::Task<std::optional<QString>> sendApprovalChoice(QString approvalId, ApprovalCalls calls,
                                                       QPointer<ApprovalDecisionsNotifier> decisions,
                                                       ApprovalChoice choice, QString messageId,
                                                       ApprovalOutcomeRule outcome)
{
    std::exception_ptr failure;
    try {
        Json reply;
        if (choice.isReject)
            reply = co_await calls.reject(approvalId);
        else if (choice.value)
            reply = co_await calls.approve(approvalId, approvalAnswerOf(*choice.value), false);
        else
            reply = co_await calls.approve(approvalId, std::nullopt, choice.remember);
        if (JsonRead::boolean(reply, "success") == false)
            throw std::runtime_error(std::string("Approval failed"));
        settleApproval(calls, decisions, messageId, approvalId, outcome(choice, reply), !choice.isReject);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    if (approvalIsSpent(approvalFailureText(failure))) {
        settleApproval(calls, decisions, messageId, approvalId, ApprovalOutcome::alreadyHandled(), false);
        co_return std::nullopt;
    }
    const QString sentence = choice.isReject ? QString::fromLatin1("Couldn't skip this. Try again.")
                                             : QString::fromLatin1("Couldn't approve this. Try again.");
    co_return sentence;
}

std::optional<TimerHandle> armApprovals(const QStringList& approvalIds, std::function<void()> onArmed)
{
    if (approvalIds.isEmpty())
        return std::nullopt;
    const QString key = approvalSetKey(approvalIds);
    if (approvalArmedCards().contains(key))
        return std::nullopt;
    return Scheduler::instance().singleShot(kApprovalArmMs, [key, onArmed = std::move(onArmed)] {
        approvalArmedCards().insert(key);
        if (onArmed)
            onArmed();
    });
}

} // namespace tolvik
