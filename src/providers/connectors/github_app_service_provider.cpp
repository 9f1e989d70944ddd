#include "providers/connectors/github_app_service_provider.h"

#include "services/connectors/github_app_service.h"

namespace tolvik {

GitHubAppService& sessionGitHubApp(AccountSession& session)
{
    return sessionService<GitHubAppService>(session, [](AccountSession& owner) {
        GitHubAppService::Deps deps;
        deps.accessToken = owner.credentials().currentToken;
        deps.signedInUserId = [userId = owner.userId()]() -> std::optional<QString> { return userId; };
        deps.preferences = &owner.process().preferences;
        return std::make_unique<GitHubAppService>(std::move(deps));
    });
}

const Provider<AccountServiceNotifier<GitHubAppService>> githubAppServiceProvider{
    "githubAppServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<GitHubAppService>(container, &sessionGitHubApp,
                                                      [] { return std::make_unique<GitHubAppService>(); });
    }};

} // namespace tolvik
