#include "services/connectors/github_app_service.h"

#include "services/auth/hosted_auth_client.h"
#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_request.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json_read.h"
#include "utils/paths/url_parts.h"
#include "utils/prefs/preferences.h"

#include <QUrl>

namespace tolvik {

namespace {

const QString kGitHubIdentityPrefix = QStringLiteral("github_identity_");
const QString kGitHubInstallationsPrefix = QStringLiteral("github_app_installations_");
const QString kGitHubGrantsPrefix = QStringLiteral("github_app_workflow_grants_");

// Values percent-encoded one by one, so "+", "&" and "=" in a search stay text.
QUrl githubRequestUrl(const QString& path, const QList<QPair<QString, QString>>& query)
{
    QUrl url(path);
    if (!query.isEmpty()) {
        QStringList items;
        for (const auto& [key, value] : query)
            items << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QList<QPair<QString, QString>> githubTeamQuery(const QString& teamId)
{
    QList<QPair<QString, QString>> query;
    query.append({QStringLiteral("team_id"), teamId});
    return query;
}

Json githubTeamQueryBody(const QString& teamId)
{
    Json body = Json::object();
    body["team_id"] = teamId.toStdString();
    return body;
}

} // namespace

GitHubRequestError::GitHubRequestError(const QString& message)
    : std::runtime_error(message.toStdString()), _message(message)
{
}

GitHubAppService::GitHubAppService() : GitHubAppService(Deps{}) {}

GitHubAppService::GitHubAppService(Deps deps) : _deps(std::move(deps))
{
    // Nothing given is nobody: no request goes out as whoever the process shows signed in.
    if (!_deps.accessToken)
        _deps.accessToken = [] { return std::optional<QString>(); };
    if (!_deps.signedInUserId)
        _deps.signedInUserId = [] { return std::optional<QString>(); };
    if (!_deps.client) {
        DioOptions options;
        options.connectTimeoutMs = kConnectTimeoutMs;
        options.sendTimeoutMs = kConnectTimeoutMs;
        options.receiveTimeoutMs = kReceiveTimeoutMs;
        _deps.client = std::make_shared<DioClient>(options);
    }
}

GitHubAppService::~GitHubAppService() = default;

QString GitHubAppService::failureMessage(const std::exception& error)
{
    const auto* dio = dynamic_cast<const DioException*>(&error);
    if (!dio)
        return QString::fromUtf8(error.what());
    if (dio->response()) {
        const std::optional<Json> body = parseJson(QByteArrayView(dio->response()->body));
        if (body && body->is_object()) {
            const auto detail = body->find("detail");
            if (detail != body->end() && !detail->is_null())
                return detail->is_string() ? qStringFromUtf8(detail->get_ref<const std::string&>())
                                           : qStringFromUtf8(detail->dump());
        }
    }
    if (!dio->message().isEmpty())
        return dio->message();
    return QStringLiteral("Request failed");
}

QCoro::Task<Json> GitHubAppService::call(QByteArray method, QString path, Query query, std::optional<Json> body)
{
    const std::optional<QString> token = _deps.accessToken();
    if (!token || token->isEmpty())
        throw GitHubRequestError(QStringLiteral("You are signed out."));
    DioRequest request;
    request.http.method = std::move(method);
    request.http.url = githubRequestUrl(path, query);
    // The transport puts the token only on requests to the backend's own hosts.
    request.http.bearerToken = *token;
    if (body) {
        request.http.setHeader("Content-Type", "application/json");
        request.http.body = QByteArray::fromStdString(body->dump());
    }
    // The client stays until its answer, even when the service is dropped meanwhile (its retries
    // and token refreshes go back through it).
    const std::shared_ptr<DioClient> client = _deps.client;
    HttpResponse response;
    try {
        response = co_await client->fetch(std::move(request));
    } catch (const DioException& failure) {
        throw GitHubRequestError(failureMessage(failure));
    }
    if (response.body.trimmed().isEmpty())
        co_return Json::object();
    const std::optional<Json> answer = parseJson(QByteArrayView(response.body));
    if (!answer)
        throw JsonFormatError("the GitHub answer is not JSON");
    co_return *answer;
}

QCoro::Task<QString> GitHubAppService::postForUrl(QString path, QString teamId, Json extra)
{
    Json body = githubTeamQueryBody(teamId);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    const Json answer = co_await call("POST", QStringLiteral("/api/v1/github/") + path, {}, std::move(body));
    const std::optional<QString> url = answer.is_object() ? JsonRead::text(answer, "url") : std::nullopt;
    if (!url || url->isEmpty())
        throw GitHubRequestError(QStringLiteral("No GitHub URL returned"));
    co_return *url;
}

QCoro::Task<GitHubIdentity> GitHubAppService::fetchIdentity()
{
    co_return GitHubIdentity::fromJson(co_await call("GET", QStringLiteral("/api/v1/github/me")));
}

QCoro::Task<GitHubIdentity> GitHubAppService::setLogin(std::optional<QString> login)
{
    Json body = Json::object();
    body["login"] = login ? Json(login->toStdString()) : Json(nullptr);
    co_return GitHubIdentity::fromJson(co_await call("PUT", QStringLiteral("/api/v1/github/me"), {}, std::move(body)));
}

QCoro::Task<QString> GitHubAppService::installUrl(QString teamId)
{
    co_return co_await postForUrl(QStringLiteral("installations/install-url"), std::move(teamId));
}

QCoro::Task<QString> GitHubAppService::linkUrl(QString teamId, QString account)
{
    Json extra = Json::object();
    extra["account"] = account.toStdString();
    co_return co_await postForUrl(QStringLiteral("installations/link-url"), std::move(teamId), std::move(extra));
}

QCoro::Task<GitHubInstallations> GitHubAppService::fetchInstallations(QString teamId)
{
    co_return GitHubInstallations::fromJson(
        co_await call("GET", QStringLiteral("/api/v1/github/installations"), githubTeamQuery(teamId)));
}

QCoro::Task<void> GitHubAppService::unlink(QString teamId, QString linkId)
{
    co_await call("DELETE", QStringLiteral("/api/v1/github/installations/") + pathPart(linkId),
                  githubTeamQuery(teamId));
}

QCoro::Task<GitHubRepositoryPage> GitHubAppService::fetchRepositories(QString teamId, QString search,
                                                                      std::optional<QString> after)
{
    Query query;
    query.append({QStringLiteral("team_id"), teamId});
    if (!search.isEmpty())
        query.append({QStringLiteral("q"), search});
    if (after)
        query.append({QStringLiteral("after"), *after});
    query.append({QStringLiteral("limit"), QString::number(kRepositoryPageSize)});
    co_return GitHubRepositoryPage::fromJson(
        co_await call("GET", QStringLiteral("/api/v1/github/repositories"), std::move(query)));
}

QCoro::Task<GitHubWorkflowGrants> GitHubAppService::fetchWorkflowGrants(QString teamId)
{
    co_return GitHubWorkflowGrants::fromJson(
        co_await call("GET", QStringLiteral("/api/v1/github/workflow-grants"), githubTeamQuery(teamId)));
}

QCoro::Task<GitHubWorkflowGrant> GitHubAppService::putWorkflowGrant(QString teamId, QString repo, QString workflow,
                                                                    bool unattended)
{
    Json body = githubTeamQueryBody(teamId);
    body["repo"] = repo.toStdString();
    body["workflow"] = workflow.toStdString();
    body["unattended"] = unattended;
    co_return GitHubWorkflowGrant::fromJson(
        co_await call("PUT", QStringLiteral("/api/v1/github/workflow-grants"), {}, std::move(body)));
}

QCoro::Task<void> GitHubAppService::deleteWorkflowGrant(QString teamId, QString grantId)
{
    co_await call("DELETE", QStringLiteral("/api/v1/github/workflow-grants/") + pathPart(grantId),
                  githubTeamQuery(teamId));
}

Preferences& GitHubAppService::preferences() const
{
    return _deps.preferences ? *_deps.preferences : Preferences::instance();
}

std::optional<QString> GitHubAppService::cacheKey(const QString& prefix, const QString& teamId) const
{
    std::optional<QString> userId;
    try {
        userId = _deps.signedInUserId();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!userId || userId->isEmpty())
        return std::nullopt;
    return prefix + *userId + QLatin1Char('_') + teamId;
}

std::optional<Json> GitHubAppService::readJson(const std::optional<QString>& key) const
{
    if (!key)
        return std::nullopt;
    try {
        const std::optional<QString> text = preferences().getString(*key);
        if (!text)
            return std::nullopt;
        std::optional<Json> json = parseJson(QByteArrayView(text->toUtf8()));
        if (!json || !json->is_object())
            return std::nullopt;
        return json;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GitHubAppService::writeJson(const std::optional<QString>& key, const Json& object)
{
    if (!key)
        return;
    try {
        preferences().setString(*key, QString::fromStdString(object.dump()));
    } catch (const std::exception&) {
        // A copy that cannot be kept is fetched again next time.
    }
}

std::optional<GitHubIdentity> GitHubAppService::readIdentityCache(const QString& userId) const
{
    const std::optional<Json> json = readJson(kGitHubIdentityPrefix + userId);
    try {
        return json ? std::optional(GitHubIdentity::fromJson(*json)) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GitHubAppService::writeIdentityCache(const QString& userId, const GitHubIdentity& identity)
{
    writeJson(kGitHubIdentityPrefix + userId, identity.toJson());
}

std::optional<GitHubInstallations> GitHubAppService::readCache(const QString& teamId) const
{
    const std::optional<Json> json = readJson(cacheKey(kGitHubInstallationsPrefix, teamId));
    try {
        return json ? std::optional(GitHubInstallations::fromJson(*json)) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GitHubAppService::writeCache(const QString& teamId, const GitHubInstallations& installations)
{
    writeJson(cacheKey(kGitHubInstallationsPrefix, teamId), installations.toJson());
}

std::optional<GitHubWorkflowGrants> GitHubAppService::readGrantsCache(const QString& teamId) const
{
    const std::optional<Json> json = readJson(cacheKey(kGitHubGrantsPrefix, teamId));
    try {
        return json ? std::optional(GitHubWorkflowGrants::fromJson(*json)) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GitHubAppService::writeGrantsCache(const QString& teamId, const GitHubWorkflowGrants& grants)
{
    writeJson(cacheKey(kGitHubGrantsPrefix, teamId), grants.toJson());
}

} // namespace tolvik
