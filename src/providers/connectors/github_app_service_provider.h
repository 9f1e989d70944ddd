#pragma once

#include "providers/session/session_services.h"
#include "providers/state/provider.h"

namespace tolvik {

class AccountSession;
class GitHubAppService;

// The account's GitHub service: its token and user are the session's.
GitHubAppService& sessionGitHubApp(AccountSession& session);

// The GitHub holders' service: the window's account's unless a scope overrides it.
extern const Provider<AccountServiceNotifier<GitHubAppService>> githubAppServiceProvider;

} // namespace tolvik
