#pragma once

#include "providers/state/provider.h"

namespace tolvik {

class GitHubAppService;

// The GitHub holders' service: GitHubAppService::instance() unless a scope
// overrides it.
extern const Provider<ValueNotifier<GitHubAppService*>> githubAppServiceProvider;

} // namespace tolvik
