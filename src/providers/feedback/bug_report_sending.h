#pragma once

#include "services/feedback/bug_report_service.h"

#include <qcoro/qcorotask.h>

namespace tolvik {

// Sends the feedback panel's report as the process's signed-in account: the notice that tells how
// it ended. Throws BugReportError or the transport's error.
[[nodiscard]] QCoro::Task<BugReportNotice> sendBugReport(BugReport report);

} // namespace tolvik
