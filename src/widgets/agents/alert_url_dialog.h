#pragma once

#include "models/agents/agent_trigger.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace tolvik {

// Shows a just-issued alert URL and its token once; only "Done" closes it.
// The token field is masked from analytics recordings, the version not shown.
[[nodiscard]] QCoro::Task<void> showAlertUrlDialog(QWidget* context, WebhookSecret secret);

} // namespace tolvik
