#include "services/agents/connected_agents_service.h"

#include "core/config/app_constants.h"
#include "models/common/record_json.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QUrl>

namespace tolvik {

namespace {

const QLoggingCategory& connectedAgentsLog()
{
    return logCategory("agents.connected");
}

QString connectedAgentsRoot()
{
    return AppConstants::backendUrl() + QStringLiteral("/api/v1/connected-agents");
}

std::optional<Json> connectedAgentsReply(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    std::optional<Json> json = parseJson(QByteArrayView(body));
    if (!json)
        throw RecordFormatError("the connected agents reply is not JSON");
    return json;
}

Json connectedAgentsBody(const QString& name, const QStringList& scopes)
{
    return Json{{"name", name.toStdString()}, {"scopes", record_json::textList(scopes)}};
}

} // namespace

ConnectedAgentsService::ConnectedAgentsService(std::shared_ptr<DioService> dio, Preferences* prefs)
    : _dio(dio ? std::move(dio) : std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::none())), _prefs(prefs)
{
}

DioService& ConnectedAgentsService::dio() const
{
    return *_dio;
}

Preferences& ConnectedAgentsService::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

DioRequest ConnectedAgentsService::request(const QByteArray& method, const QString& url) const
{
    DioRequest request;
    request.http.method = method;
    request.http.url = QUrl(url, QUrl::TolerantMode);
    request.http.setHeader("Content-Type", "application/json");
    // Without a token the call still goes; the server answers for itself.
    const std::optional<QString> token = _dio->currentToken();
    if (token && !token->isEmpty())
        request.http.setHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QCoro::Task<QByteArray> ConnectedAgentsService::send(DioRequest request)
{
    const HttpResponse response = co_await dio().client().fetch(std::move(request));
    co_return response.body;
}

QCoro::Task<QList<ConnectedAgent>> ConnectedAgentsService::list()
{
    const std::optional<Json> reply = connectedAgentsReply(co_await send(request("GET", connectedAgentsRoot())));
    QList<ConnectedAgent> agents;
    if (!reply)
        co_return agents;
    if (!reply->is_array())
        throw RecordFormatError("the connected agents reply is not a list");
    for (const Json& item : *reply) {
        if (item.is_object())
            agents.append(ConnectedAgent::fromJson(item));
    }
    co_return agents;
}

QCoro::Task<IssuedAgentKey> ConnectedAgentsService::issue(QString url, QString name, QStringList scopes)
{
    DioRequest post = request("POST", url);
    post.http.body = toJsonBytes(connectedAgentsBody(name, scopes));
    const std::optional<Json> reply = connectedAgentsReply(co_await send(std::move(post)));
    if (!reply || !reply->is_object())
        throw RecordFormatError("the issued key reply is not an object");
    co_return IssuedAgentKey::fromJson(*reply);
}

QCoro::Task<IssuedAgentKey> ConnectedAgentsService::createAgent(QString name, QStringList scopes)
{
    co_return co_await issue(connectedAgentsRoot(), std::move(name), std::move(scopes));
}

QCoro::Task<IssuedAgentKey> ConnectedAgentsService::createKey(QString actorId, QString name, QStringList scopes)
{
    const QString url = connectedAgentsRoot() + QLatin1Char('/') + BackendJsonClient::pathPart(actorId)
                        + QStringLiteral("/keys");
    co_return co_await issue(url, std::move(name), std::move(scopes));
}

QCoro::Task<void> ConnectedAgentsService::revokeCredential(QString credentialId)
{
    const QString url = connectedAgentsRoot() + QStringLiteral("/credentials/") + BackendJsonClient::pathPart(credentialId);
    co_await send(request("DELETE", url));
}

QCoro::Task<void> ConnectedAgentsService::disconnect(QString actorId)
{
    const QString url = connectedAgentsRoot() + QLatin1Char('/') + BackendJsonClient::pathPart(actorId);
    co_await send(request("DELETE", url));
}

QString ConnectedAgentsService::cacheKey(const QString& userId)
{
    return QStringLiteral("connected_agents_v1_") + userId;
}

std::optional<QList<ConnectedAgent>> ConnectedAgentsService::readCache(const QString& userId) const
{
    try {
        const std::optional<QString> stored = prefs().getString(cacheKey(userId));
        if (!stored)
            return std::nullopt;
        const std::optional<Json> json = parseJson(*stored);
        if (!json || !json->is_array())
            return std::nullopt;
        QList<ConnectedAgent> agents;
        for (const Json& element : *json)
            agents.append(ConnectedAgent::fromJson(element));
        return agents;
    } catch (...) {
        logCaughtFailure(connectedAgentsLog(), "reading the cached connected agents", QtInfoMsg);
        return std::nullopt;
    }
}

void ConnectedAgentsService::writeCache(const QString& userId, const QList<ConnectedAgent>& agents)
{
    try {
        Json list = Json::array();
        for (const ConnectedAgent& agent : agents)
            list.push_back(agent.toJson());
        prefs().setString(cacheKey(userId), QString::fromStdString(list.dump()));
    } catch (...) {
        logCaughtFailure(connectedAgentsLog(), "writing the cached connected agents", QtInfoMsg);
    }
}

} // namespace tolvik
