#pragma once

#include "models/chat/agents/pull_request_row.h"
#include "widgets/chat/threads/thread_row_view.h"

namespace tolvik {

// The thread row of a message that carries a pull request: its state chip,
// repository and checks, and "Open PR", which the whole row runs. Without a
// web address there is nothing to open.
ThreadRowInputs pullRequestThreadRowInputs(const PullRequest& pullRequest, bool runHead = false);

// Whether an address may be opened in the browser: http or https with a host.
bool isPullRequestWebAddress(const QString& address);

} // namespace tolvik
