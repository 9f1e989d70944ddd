#include "providers/agent_turns/approval_calls.h"

#include "services/api/api_service.h"

namespace tolvik {

ApprovalCalls resolvedApprovalCalls(const ApprovalCalls& installed)
{
    ApprovalCalls calls = installed;
    if (!calls.approve) {
        calls.approve = [](QString id, std::optional<Json> edited, bool remember) {
            return ApiService::instance().approveAction(std::move(id), std::move(edited), remember);
        };
    }
    if (!calls.reject)
        calls.reject = [](QString id) { return ApiService::instance().rejectAction(std::move(id)); };
    if (!calls.clearActions)
        calls.clearActions = [](const QString&, const QSet<QString>&) {};
    return calls;
}

const Provider<HooksHolder<ApprovalCalls>> approvalCallsProvider{
    "approvalCallsProvider", [](StateContainer&) { return std::make_unique<HooksHolder<ApprovalCalls>>(); }};

} // namespace tolvik
