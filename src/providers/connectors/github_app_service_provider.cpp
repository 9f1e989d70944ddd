#include "providers/connectors/github_app_service_provider.h"

#include "services/connectors/github_app_service.h"

namespace tolvik {

const Provider<ValueNotifier<GitHubAppService*>> githubAppServiceProvider{
    "githubAppServiceProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<GitHubAppService*>>(&GitHubAppService::instance()); }};

} // namespace tolvik
