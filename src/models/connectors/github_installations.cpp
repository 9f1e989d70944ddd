#include "models/connectors/github_installations.h"

#include "models/common/record_json.h"
#include "models/common/record_json_lists.h"
#include "models/connectors/github_records_json.h"
#include "utils/json/json.h"

#include <QStringList>

namespace tolvik {

GitHubInstallation GitHubInstallation::fromJson(const Json& json)
{
    record_json::requireObject(json);
    GitHubInstallation installation;
    installation.id = record_json::textForm(json, "id");
    installation.installationId = record_json::wholeNumber(json, "installation_id");
    installation.accountLogin = record_json::textOr(json, "account_login", QString());
    installation.accountType = record_json::textOr(json, "account_type", QStringLiteral("User"));
    installation.repositorySelection = record_json::textOr(json, "repository_selection", QStringLiteral("all"));
    installation.suspended = record_json::trueOnly(json, "suspended");
    return installation;
}

Json GitHubInstallation::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["installation_id"] = installationId;
    json["account_login"] = accountLogin.toStdString();
    json["account_type"] = accountType.toStdString();
    json["repository_selection"] = repositorySelection.toStdString();
    json["suspended"] = suspended;
    return json;
}

GitHubInstallations GitHubInstallations::fromJson(const Json& json)
{
    record_json::requireObject(json);
    GitHubInstallations result;
    result.configured = record_json::trueOnly(json, "configured");
    result.canManage = record_json::trueOnly(json, "can_manage");
    result.installations = github_json::objectList<GitHubInstallation>(json, "installations");
    return result;
}

Json GitHubInstallations::toJson() const
{
    Json json = Json::object();
    json["configured"] = configured;
    json["can_manage"] = canManage;
    json["installations"] = record_json::listJson(installations);
    return json;
}

GitHubInstallations GitHubInstallations::copyWith(QList<GitHubInstallation> nextInstallations) const
{
    GitHubInstallations next = *this;
    next.installations = std::move(nextInstallations);
    return next;
}

QStringList GitHubInstallations::liveLogins() const
{
    QStringList logins;
    for (const GitHubInstallation& installation : installations) {
        if (!installation.suspended)
            logins.append(installation.accountLogin);
    }
    return logins;
}

} // namespace tolvik
