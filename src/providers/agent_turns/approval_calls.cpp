#include "providers/agent_turns/approval_calls.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"

namespace tolvik {

ApprovalCalls resolvedApprovalCalls(StateContainer& container)
{
    ApprovalCalls calls = container.read(approvalCallsProvider).hooks();
    // The window's account answers; signed out, an answer fails as any unsigned call does.
    AccountSession* session = sessionOf(container);
    ApiService* api = session ? &session->api() : nullptr;
    if (!calls.approve) {
        calls.approve = [api](QString id, std::optional<Json> edited, bool remember) -> QCoro::Task<Json> {
            if (!api)
                throw NotSignedInException();
            co_return co_await api->approveAction(std::move(id), std::move(edited), remember);
        };
    }
    if (!calls.reject) {
        calls.reject = [api](QString id) -> QCoro::Task<Json> {
            if (!api)
                throw NotSignedInException();
            co_return co_await api->rejectAction(std::move(id));
        };
    }
    if (!calls.clearActions)
        calls.clearActions = [](const QString&, const QSet<QString>&) {};
    return calls;
}

const Provider<HooksHolder<ApprovalCalls>> approvalCallsProvider{
    "approvalCallsProvider", [](StateContainer&) { return std::make_unique<HooksHolder<ApprovalCalls>>(); }};

} // namespace tolvik
