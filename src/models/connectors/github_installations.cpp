#include "models/connectors/github_installations.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

namespace tolvik {

GitHubInstallation GitHubInstallation::fromJson(const Json& json)
{
    GitHubInstallation installation;
    installation.id = record_json::textForm(json, "id");
    installation.installationId = record_json::textForm(json, "installation_id");
    installation.accountLogin = record_json::textOr(json, "account_login", QString());
    installation.accountType = record_json::textOr(json, "account_type", QStringLiteral("User"));
    installation.repositorySelection = record_json::textOr(json, "repository_selection", QStringLiteral("all"));
    installation.suspended = record_json::trueOnly(json, "suspended");
    return installation;
}

GitHubInstallations GitHubInstallations::fromJson(const Json& json)
{
    record_json::requireObject(json);
    GitHubInstallations result;
    result.configured = record_json::trueOnly(json, "configured");
    result.canManage = record_json::trueOnly(json, "can_manage");
    const auto list = json.find("installations");
    if (list != json.end() && list->is_array()) {
        for (const Json& entry : *list) {
            if (entry.is_object())
                result.installations.append(GitHubInstallation::fromJson(entry));
        }
    }
    return result;
}

} // namespace tolvik
