#include "providers/feedback/bug_report_sending.h"

#include "providers/session/account_session_provider.h"

namespace tolvik {

namespace {

QCoro::Task<BugReportNotice> bugReportSendingRun(BugReport report, std::function<std::optional<QString>()> tokens)
{
    const std::optional<Json> body = co_await bug_report::upload(std::move(report), std::move(tokens));
    co_return bug_report::resultNotice(body);
}

} // namespace

BugReportSend bugReportSendWith(std::function<std::optional<QString>()> tokens)
{
    return [tokens = std::move(tokens)](BugReport report) { return bugReportSendingRun(std::move(report), tokens); };
}

BugReportSend bugReportSendOf(StateContainer& state)
{
    return bugReportSendWith(windowTokensAtCall(state));
}

} // namespace tolvik
