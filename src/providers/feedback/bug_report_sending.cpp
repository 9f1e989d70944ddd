#include "providers/feedback/bug_report_sending.h"

namespace tolvik {

QCoro::Task<BugReportNotice> sendBugReport(BugReport report)
{
    const std::optional<Json> body = co_await bug_report::upload(std::move(report));
    co_return bug_report::resultNotice(body);
}

} // namespace tolvik
