#pragma once

#include "services/feedback/bug_report_service.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// Sends the feedback panel's report: the notice that tells how it ended. Throws BugReportError or
// the transport's error.
using BugReportSend = std::function<QCoro::Task<BugReportNotice>(BugReport report)>;

// Sends as whoever is signed in on the window at each send; with nobody there, or the window gone,
// it fails "Not authenticated" and sends nothing.
BugReportSend bugReportSendOf(StateContainer& state);
// Sends with the token `tokens` gives at each send (galleries, tests).
BugReportSend bugReportSendWith(std::function<std::optional<QString>()> tokens);

} // namespace tolvik
