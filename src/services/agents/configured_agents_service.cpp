#include "services/agents/configured_agents_service.h"

#include "core/config/app_constants.h"
#include "models/common/record_json.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& configuredAgentsLog()
{
    return logCategory("agents.configured");
}

QString configuredAgentsApi()
{
    return AppConstants::backendUrl() + QStringLiteral("/api/v1");
}

QString configuredAgentsRoot()
{
    return configuredAgentsApi() + QStringLiteral("/chat/agents");
}

QString configuredAgentsScopeSuffix(const QString& userId, const std::optional<QString>& teamId)
{
    return userId + QLatin1Char('_') + (teamId ? *teamId : QStringLiteral("personal"));
}

// No body reads as an empty object; anything but JSON fails the call.
Json configuredAgentsReply(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return Json::object();
    std::optional<Json> json = parseJson(QByteArrayView(body));
    if (!json)
        throw RecordFormatError("the reply is not JSON");
    return std::move(*json);
}

// A list under `key`: none when absent or null; another kind fails the call.
const Json* configuredAgentsOptionalList(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (value && !value->is_array())
        throw RecordFormatError("\"" + std::string(key) + "\" is not a list");
    return value;
}

} // namespace

ConfiguredAgentsService::ConfiguredAgentsService(std::shared_ptr<DioService> dio, Preferences* prefs)
    : _dio(dio ? std::move(dio) : std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::none())), _prefs(prefs)
{
}

DioService& ConfiguredAgentsService::dio() const
{
    return *_dio;
}

Preferences& ConfiguredAgentsService::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

DioRequest ConfiguredAgentsService::request(const QByteArray& method, const QString& url, const Query& query) const
{
    DioRequest request;
    request.http.method = method;
    QUrl address(url, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto& [name, value] : query)
            urlQuery.addQueryItem(name, value);
        address.setQuery(urlQuery);
    }
    request.http.url = address;
    request.http.setHeader("Content-Type", "application/json");
    // Signed out, the call still goes; the client swaps in a fresh token when there is one.
    const std::optional<QString> token = _dio->currentToken();
    if (token && !token->isEmpty())
        request.http.setHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QCoro::Task<QByteArray> ConfiguredAgentsService::send(DioRequest request)
{
    const HttpResponse response = co_await dio().client().fetch(std::move(request));
    co_return response.body;
}

QCoro::Task<QList<ConfiguredAgent>> ConfiguredAgentsService::list(std::optional<QString> teamId)
{
    Query query{{QStringLiteral("limit"), QStringLiteral("100")}};
    if (teamId)
        query.append({QStringLiteral("team_id"), *teamId});
    const Json reply = configuredAgentsReply(co_await send(request("GET", configuredAgentsRoot(), query)));
    // Only a real list replaces what is shown: a malformed answer must not empty it.
    const Json* items = JsonRead::field(reply, "items");
    if (!items || !items->is_array())
        throw RecordFormatError("the agents reply has no \"items\" list");
    QList<ConfiguredAgent> agents;
    for (const Json& item : *items) {
        if (!item.is_object())
            continue;
        if (std::optional<ConfiguredAgent> agent = ConfiguredAgent::fromListItem(item))
            agents.append(std::move(*agent));
    }
    co_return agents;
}

QCoro::Task<ConfiguredAgentChange> ConfiguredAgentsService::create(ConfiguredAgentKind kind, QString displayName,
                                                                   std::optional<QString> teamId)
{
    Json body{{"display_name", displayName}, {"kind", wireValue(kind)}};
    const bool workspace = kind == ConfiguredAgentKind::workspace;
    if (workspace && teamId)
        body["team_id"] = *teamId;
    DioRequest post = request("POST", configuredAgentsRoot());
    post.http.body = toJsonBytes(body);
    const Json reply = configuredAgentsReply(co_await send(std::move(post)));
    co_return ConfiguredAgentChange::fromOutput(reply, workspace ? teamId : std::nullopt);
}

QCoro::Task<ConfiguredAgentChange> ConfiguredAgentsService::update(QString actorId, ConfiguredAgentPatch patch,
                                                                   std::optional<QString> workspaceId,
                                                                   std::optional<ConfiguredAgentBriefEdit> brief)
{
    const QString url = configuredAgentsRoot() + QLatin1Char('/') + BackendJsonClient::pathPart(actorId);
    Json body = patch.toBody();
    if (brief) {
        body["brief"] = brief->content;
        body["brief_base_content_sha256"] = record_json::textOrNull(brief->baseContentSha256);
    }
    DioRequest patchRequest = request("PATCH", url);
    patchRequest.http.body = toJsonBytes(body);
    const Json reply = configuredAgentsReply(co_await send(std::move(patchRequest)));
    co_return ConfiguredAgentChange::fromOutput(reply, workspaceId);
}

QCoro::Task<void> ConfiguredAgentsService::archive(QString actorId)
{
    const QString url =
        configuredAgentsRoot() + QLatin1Char('/') + BackendJsonClient::pathPart(actorId) + QStringLiteral("/archive");
    co_await send(request("POST", url));
}

QCoro::Task<void> ConfiguredAgentsService::restore(QString actorId)
{
    const QString url =
        configuredAgentsRoot() + QLatin1Char('/') + BackendJsonClient::pathPart(actorId) + QStringLiteral("/restore");
    co_await send(request("POST", url));
}

QCoro::Task<SkillImportResult> ConfiguredAgentsService::importSkills(SkillImportRequest ask)
{
    Json body = Json::object();
    if (ask.sourceUrl)
        body["source_url"] = *ask.sourceUrl;
    if (ask.files) {
        Json files = Json::array();
        for (const SkillImportSource& file : *ask.files)
            files.push_back(Json{{"path", file.path}, {"content", file.content}});
        body["files"] = std::move(files);
    }
    body["tag"] = ask.tag;
    if (ask.paths)
        body["paths"] = record_json::textList(*ask.paths);
    if (ask.commit)
        body["commit"] = *ask.commit;
    if (ask.teamId)
        body["team_id"] = *ask.teamId;
    if (ask.agentId)
        body["agent_id"] = *ask.agentId;
    DioRequest post = request("POST", configuredAgentsApi() + QStringLiteral("/skills/import"),
                              {{QStringLiteral("dry_run"), ask.dryRun ? QStringLiteral("true") : QStringLiteral("false")}});
    post.http.body = toJsonBytes(body);
    // Reading a repository takes a while.
    post.receiveTimeoutMs = kImportReceiveTimeoutMs;
    const Json reply = configuredAgentsReply(co_await send(std::move(post)));
    co_return SkillImportResult::fromJson(reply);
}

QCoro::Task<QList<SkillTagCount>> ConfiguredAgentsService::publishedSkillTags(std::optional<QString> teamId)
{
    Query query;
    if (teamId)
        query.append({QStringLiteral("team_id"), *teamId});
    const Json reply =
        configuredAgentsReply(co_await send(request("GET", configuredAgentsApi() + QStringLiteral("/skills/published"), query)));
    QList<SkillTagCount> counts;
    const Json* skills = configuredAgentsOptionalList(reply, "skills");
    if (!skills)
        co_return counts;
    for (const Json& skill : *skills) {
        if (!skill.is_object())
            continue;
        const Json* tags = configuredAgentsOptionalList(skill, "tags");
        if (!tags)
            continue;
        for (const Json& tag : *tags) {
            if (!tag.is_string())
                continue;
            const QString text = tag.get<QString>();
            auto it = std::find_if(counts.begin(), counts.end(), [&text](const SkillTagCount& c) { return c.tag == text; });
            if (it == counts.end())
                counts.append(SkillTagCount{text, 1});
            else
                ++it->count;
        }
    }
    co_return counts;
}

QCoro::Task<QList<AgentModelOption>> ConfiguredAgentsService::availableModels()
{
    const Json reply = configuredAgentsReply(
        co_await send(request("GET", configuredAgentsApi() + QStringLiteral("/agent/available-models"))));
    QList<AgentModelOption> options;
    const Json* providers = configuredAgentsOptionalList(reply, "providers");
    if (!providers)
        co_return options;
    for (const Json& entry : *providers) {
        if (!entry.is_object())
            continue;
        const std::optional<QString> provider = JsonRead::text(entry, "provider");
        if (!provider || *provider == QLatin1String("auto"))
            continue;
        const Json* models = configuredAgentsOptionalList(entry, "models");
        if (!models)
            continue;
        for (const Json& model : *models) {
            const std::optional<QString> id = JsonRead::text(model, "id");
            if (!model.is_object() || !id)
                continue;
            options.append(AgentModelOption{*id, JsonRead::text(model, "label").value_or(*id), *provider});
        }
    }
    co_return options;
}

std::optional<QList<ConfiguredAgent>> ConfiguredAgentsService::readCache(const QString& userId,
                                                                         const std::optional<QString>& teamId) const
{
    try {
        const std::optional<QString> stored = prefs().getString(cacheKey(userId, teamId));
        if (!stored)
            return std::nullopt;
        const std::optional<Json> json = parseJson(*stored);
        if (!json || !json->is_array())
            return std::nullopt;
        QList<ConfiguredAgent> agents;
        for (const Json& element : *json) {
            if (element.is_object())
                agents.append(ConfiguredAgent::fromJson(element));
        }
        return agents;
    } catch (...) {
        logCaughtFailure(configuredAgentsLog(), "reading the cached agents", QtInfoMsg);
        return std::nullopt;
    }
}

void ConfiguredAgentsService::writeCache(const QString& userId, const std::optional<QString>& teamId,
                                         const QList<ConfiguredAgent>& agents)
{
    try {
        Json list = Json::array();
        for (const ConfiguredAgent& agent : agents)
            list.push_back(agent.toJson());
        prefs().setString(cacheKey(userId, teamId), toJsonString(list));
    } catch (...) {
        logCaughtFailure(configuredAgentsLog(), "caching the agents");
    }
}

QMap<QString, QString> ConfiguredAgentsService::readBriefDrafts(const QString& userId,
                                                                const std::optional<QString>& teamId) const
{
    QMap<QString, QString> drafts;
    try {
        const std::optional<QString> stored = prefs().getString(briefDraftsCacheKey(userId, teamId));
        if (!stored)
            return drafts;
        const std::optional<Json> json = parseJson(*stored);
        if (!json || !json->is_object())
            return drafts;
        for (auto it = json->begin(); it != json->end(); ++it) {
            if (it.value().is_string())
                drafts.insert(qStringFromUtf8(it.key()), it.value().get<QString>());
        }
    } catch (...) {
        logCaughtFailure(configuredAgentsLog(), "reading the brief drafts", QtInfoMsg);
        return {};
    }
    return drafts;
}

void ConfiguredAgentsService::writeBriefDrafts(const QString& userId, const std::optional<QString>& teamId,
                                               const QMap<QString, QString>& drafts)
{
    try {
        Json object = Json::object();
        for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
            object[it.key().toStdString()] = it.value();
        prefs().setString(briefDraftsCacheKey(userId, teamId), toJsonString(object));
    } catch (...) {
        logCaughtFailure(configuredAgentsLog(), "storing the brief drafts");
    }
}

QString ConfiguredAgentsService::cacheKey(const QString& userId, const std::optional<QString>& teamId)
{
    return QStringLiteral("configured_agents_v3_") + configuredAgentsScopeSuffix(userId, teamId);
}

QString ConfiguredAgentsService::briefDraftsCacheKey(const QString& userId, const std::optional<QString>& teamId)
{
    return QStringLiteral("configured_agent_brief_drafts_v1_") + configuredAgentsScopeSuffix(userId, teamId);
}

} // namespace tolvik
