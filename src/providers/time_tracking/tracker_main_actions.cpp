#include "providers/time_tracking/tracker_main_actions.h"

#include "models/agents/approval_outcome.h"
#include "models/chat/agents/decision_items.h"
#include "providers/agent_turns/approval_answers.h"
#include "providers/agent_turns/approval_calls.h"
#include "providers/agent_turns/approval_decisions.h"
#include "providers/ask_wendo/ask_wendo.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/tracker_wendo.h"
#include "services/auth_http/send_withheld_exception.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <stdexcept>

namespace tolvik {

namespace {

const QString kTrackerActionsUnreachable = QStringLiteral("Couldn't reach Tolvik. Try again.");

} // namespace

TrackerMainActions::TrackerMainActions(StateContainer& container, TrackerWendo& wendo, TrackerMainActionsHost host)
    : QObject(&wendo), _container(&container), _wendo(&wendo), _host(std::move(host))
{
}

bool TrackerMainActions::handles(const QString& action)
{
    return action == u"ask_wendo" || action == u"mark_wendo_read" || action == u"decide_card";
}

qint64 TrackerMainActions::dataBudget(qint64 refsBytes)
{
    return refsBytes < kRefsLimitBytes ? kDataBudgetBytes - refsBytes : kSmallDataBudgetBytes;
}

Json TrackerMainActions::chipRef(const TrackerChip& chip) const
{
    return _host.chipRef ? _host.chipRef(chip) : chip.toJson();
}

QCoro::Task<Json> TrackerMainActions::run(QString action, Json args)
{
    if (!_wendo || !_container)
        throw TrackerActionFailed(kTrackerActionsUnreachable);
    if (action == u"ask_wendo")
        co_return co_await ask(std::move(args));
    if (action == u"decide_card")
        co_return co_await decide(std::move(args));
    if (action == u"mark_wendo_read") {
        const std::optional<QString> upTo = JsonRead::text(args, "up_to");
        const std::optional<Instant> at = upTo ? parseIsoLenient(*upTo) : std::nullopt;
        if (!at)
            throw std::invalid_argument("mark_wendo_read needs an ISO-8601 \"up_to\"");
        _wendo->markRead(*at);
        co_return Json::object();
    }
    throw std::invalid_argument("not a tracker assistant action: " + action.toStdString());
}

QCoro::Task<Json> TrackerMainActions::ask(Json args)
{
    const QString text = JsonRead::text(args, "text").value_or(QString()).trimmed();
    if (text.isEmpty())
        throw TrackerActionFailed(QStringLiteral("Type a question first."));
    QList<TrackerChip> chips;
    if (const Json* list = JsonRead::field(args, "chips"); list && list->is_array())
        for (const Json& item : *list)
            chips.append(TrackerChip::fromJson(item.is_object() ? item : Json::object()));
    // The chips' references go with the question; the tracker's data fills what is left.
    Json refs = Json::object();
    for (const TrackerChip& chip : std::as_const(chips))
        if (chip.ref)
            refs[chip.ref->toStdString()] = chipRef(chip);
    const qint64 budget = dataBudget(toJsonBytes(refs).size());
    Json data = _host.trackerData ? _host.trackerData(budget) : Json::object();
    QPointer<TrackerWendo> wendo = _wendo;
    std::function<Json(const TrackerChip&)> refOf = [made = _host.chipRef](const TrackerChip& chip) {
        return made ? made(chip) : chip.toJson();
    };
    try {
        co_await wendo->ask(text, chips, std::move(data), refOf);
    } catch (const TrackerWendoStateError& refused) {
        throw TrackerActionFailed(refused.message());
    } catch (const AskWendoFailure& refused) {
        throw TrackerActionFailed(refused.message());
    } catch (const AccountChangedException&) {
        throw TrackerActionFailed(AskWendoFailure::switchedAccounts());
    }
    co_return Json::object();
}

QCoro::Task<Json> TrackerMainActions::decide(Json args)
{
    const std::optional<QString> approvalId = JsonRead::text(args, "approval_id");
    const std::optional<bool> approve = JsonRead::boolean(args, "approve");
    const QString messageId = JsonRead::text(args, "message_id").value_or(QString());
    if (!approvalId || approvalId->isEmpty() || !approve)
        throw std::invalid_argument("decide_card needs \"approval_id\" and \"approve\"");
    StateContainer& container = *_container;
    const ApprovalCalls calls = resolvedApprovalCalls(container);
    ApprovalChoice choice;
    choice.isReject = !*approve;
    choice.label = *approve ? QStringLiteral("Approve") : QStringLiteral("Skip");
    choice.key = (*approve ? QStringLiteral("approve:") : QStringLiteral("reject:")) + choice.label + QStringLiteral("::");
    const ApprovalOutcomeRule outcome = [](const ApprovalChoice& picked, const Json&) {
        return picked.isReject ? ApprovalOutcome::skipped() : ApprovalOutcome::approved();
    };
    QPointer<TrackerWendo> wendo = _wendo;
    const std::optional<QString> failure =
        co_await sendApprovalChoice(*approvalId, calls, QPointer<ApprovalDecisionsNotifier>(&container.read(approvalDecisionsProvider)),
                                    choice, messageId, outcome);
    if (failure)
        throw TrackerActionFailed(*failure);
    if (wendo)
        wendo->decided(*approvalId);
    co_return Json::object();
}

Json TrackerMainActions::viewFields(const TrackerWendo& wendo)
{
    Json lines = Json::array();
    for (const TrackerWendoLine& line : wendo.lines())
        lines.push_back(line.toJson());
    Json fields = Json::object();
    fields["wendo"] = std::move(lines);
    fields["wendo_working"] = wendo.working();
    fields["wendo_thread_id"] = wendo.threadId() ? Json(wendo.threadId()->toStdString()) : Json();
    fields["wendo_read_at"] = wendo.readAt() ? Json(formatWireTime(*wendo.readAt()).toStdString()) : Json();
    return fields;
}

} // namespace tolvik
