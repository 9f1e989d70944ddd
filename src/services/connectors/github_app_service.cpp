#include "services/connectors/github_app_service.h"

#include "services/backend/backend_json_client.h"

namespace tolvik {

namespace {

Json githubInstallationsQuery(const QString& teamId)
{
    Json query = Json::object();
    query["team_id"] = teamId.toStdString();
    return query;
}

} // namespace

GitHubAppService& GitHubAppService::instance()
{
    static GitHubAppService service;
    return service;
}

QCoro::Task<GitHubInstallations> GitHubAppService::fetchInstallations(QString teamId)
{
    const BackendJsonClient client;
    const Json answer = co_await client.get(QStringLiteral("/github/installations"), githubInstallationsQuery(teamId));
    co_return GitHubInstallations::fromJson(answer.is_null() ? Json::object() : answer);
}

} // namespace tolvik
