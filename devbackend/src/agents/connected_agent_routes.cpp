// Outside agents and their keys, per user:
//
//   GET    /connected-agents                     [{"actor_id", "name", "credentials": [...]}], oldest first
//   POST   /connected-agents                     {"name", "scopes"}: a new agent and its first key
//   POST   /connected-agents/{actor}/keys        {"name", "scopes"}: a further key ("name" may be "")
//   DELETE /connected-agents/credentials/{id}    revokes one key (the agent stays)
//   DELETE /connected-agents/{actor}             disconnects the agent and all its keys
//
// An issue answers 201 {"actor_id", "credential_id", "secret"}: the secret is random and only its
// first characters are stored, as the key's "prefix". Kept under the meta key
// "connected_agents:<uid>" (a list of agents in the wire form).
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

constexpr int kConnectedKeyPrefixChars = 7;

QString connectedAgentsMetaKey(const QString& userId)
{
    return QStringLiteral("connected_agents:") + userId;
}

Json connectedAgentsRead(Store& store, const QString& userId)
{
    const std::optional<QString> stored = store.meta(connectedAgentsMetaKey(userId));
    if (!stored)
        return Json::array();
    Json value = Json::parse(stored->toStdString(), nullptr, false);
    return value.is_array() ? value : Json::array();
}

void connectedAgentsWrite(Store& store, const QString& userId, const Json& agents)
{
    store.setMeta(connectedAgentsMetaKey(userId), QString::fromStdString(agents.dump()));
}

// The name and scopes of an issue, or the refusal.
std::optional<std::pair<std::string, Json>> connectedAgentsIssueBody(const HttpRequest& request, bool nameRequired,
                                                                     HttpResponse* refusal)
{
    const std::optional<RequestBody> body = requestObject(request, refusal);
    if (!body)
        return std::nullopt;
    const auto name = body->find("name");
    if (name == body->end() || !name->is_string()) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("name"), QStringLiteral("Field required"), QStringLiteral("missing"));
        return std::nullopt;
    }
    const std::string trimmed = toStd(fromStd(name->get<std::string>()).trimmed());
    if (nameRequired && trimmed.empty()) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("name"), QStringLiteral("A name is required"), QStringLiteral("value_error"));
        return std::nullopt;
    }
    static const QStringList known{QStringLiteral("brisko:read"), QStringLiteral("brisko:write"),
                                   QStringLiteral("brisko:message")};
    const auto scopes = body->find("scopes");
    bool valid = scopes != body->end() && scopes->is_array() && !scopes->empty();
    if (valid) {
        for (const Json& scope : *scopes)
            valid = valid && scope.is_string() && known.contains(fromStd(scope.get<std::string>()));
    }
    if (!valid) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("scopes"), QStringLiteral("Choose at least one known scope"),
                                            QStringLiteral("value_error"));
        return std::nullopt;
    }
    return std::make_pair(trimmed, *scopes);
}

// A new key's record and the whole secret, which is not kept.
std::pair<Json, QString> connectedAgentsNewKey(const std::string& name, const Json& scopes)
{
    const QString secret = QStringLiteral("tk_") + randomToken(24);
    Json credential{{"id", toStd(QStringLiteral("cred-") + newUuid())},
                    {"kind", "api_key"},
                    {"name", name},
                    {"prefix", toStd(secret.left(kConnectedKeyPrefixChars))},
                    {"scopes", scopes},
                    {"client_id", nullptr},
                    {"device", nullptr},
                    {"last_used_at", nullptr},
                    {"expires_at", nullptr},
                    {"created_at", toStd(isoFromMicros(nowMicros()))}};
    return {std::move(credential), secret};
}

HttpResponse connectedAgentsIssued(const Json& actorId, const Json& credential, const QString& secret)
{
    return HttpResponse::json(201, Json{{"actor_id", actorId}, {"credential_id", credential["id"]}, {"secret", toStd(secret)}});
}

HttpResponse connectedAgentsNotFound(const QString& what)
{
    return HttpResponse::errorForm(404, QStringLiteral("not_found"), what + QStringLiteral(" not found"), {});
}

} // namespace

void standInPutConnectedAgent(Store& store, const QString& userId, const Json& agent)
{
    Json agents = connectedAgentsRead(store, userId);
    for (auto it = agents.begin(); it != agents.end(); ++it) {
        if ((*it)["actor_id"] == agent["actor_id"]) {
            agents.erase(it);
            break;
        }
    }
    agents.push_back(agent);
    connectedAgentsWrite(store, userId, agents);
}

void registerConnectedAgentRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/connected-agents"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, connectedAgentsRead(context.store, user.userId));
    }));

    router.add("POST", QStringLiteral("/api/v1/connected-agents"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto issue = connectedAgentsIssueBody(request, true, &refusal);
        if (!issue)
            return refusal;
        // The agent carries the name; its first key is unnamed.
        auto [credential, secret] = connectedAgentsNewKey(std::string(), issue->second);
        Json agent{{"actor_id", toStd(QStringLiteral("outside-") + newUuid())},
                   {"name", issue->first},
                   {"credentials", Json::array({credential})}};
        Json agents = connectedAgentsRead(context.store, user.userId);
        agents.push_back(agent);
        connectedAgentsWrite(context.store, user.userId, agents);
        return connectedAgentsIssued(agent["actor_id"], credential, secret);
    }));

    router.add("POST", QStringLiteral("/api/v1/connected-agents/{actor}/keys"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const auto issue = connectedAgentsIssueBody(request, false, &refusal);
        if (!issue)
            return refusal;
        const std::string actorId = toStd(request.params.value(QStringLiteral("actor")));
        Json agents = connectedAgentsRead(context.store, user.userId);
        for (Json& agent : agents) {
            if (agent.value("actor_id", "") != actorId)
                continue;
            auto [credential, secret] = connectedAgentsNewKey(issue->first, issue->second);
            agent["credentials"].push_back(credential);
            connectedAgentsWrite(context.store, user.userId, agents);
            return connectedAgentsIssued(agent["actor_id"], credential, secret);
        }
        return connectedAgentsNotFound(QStringLiteral("Agent"));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/connected-agents/credentials/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        Json agents = connectedAgentsRead(context.store, user.userId);
        for (Json& agent : agents) {
            Json& credentials = agent["credentials"];
            const auto before = credentials.size();
            for (auto it = credentials.begin(); it != credentials.end();) {
                it = it->value("id", "") == id ? credentials.erase(it) : it + 1;
            }
            if (credentials.size() != before) {
                connectedAgentsWrite(context.store, user.userId, agents);
                return HttpResponse::noContent();
            }
        }
        return connectedAgentsNotFound(QStringLiteral("Key"));
    }));

    router.add("DELETE", QStringLiteral("/api/v1/connected-agents/{actor}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const std::string actorId = toStd(request.params.value(QStringLiteral("actor")));
        Json agents = connectedAgentsRead(context.store, user.userId);
        for (auto it = agents.begin(); it != agents.end(); ++it) {
            if (it->value("actor_id", "") == actorId) {
                agents.erase(it);
                connectedAgentsWrite(context.store, user.userId, agents);
                return HttpResponse::noContent();
            }
        }
        return connectedAgentsNotFound(QStringLiteral("Agent"));
    }));
}

} // namespace tolvik::devbackend
