#include "models/agents/connected_agent.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

// Only an ISO text is a date; anything else reads as absent.
std::optional<Instant> connectedAgentDate(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return parseIsoLenient(QString::fromStdString(value->get<std::string>()));
}

Json connectedAgentDateJson(const std::optional<Instant>& instant)
{
    return instant ? Json(formatWireTime(*instant).toStdString()) : Json(nullptr);
}

QStringList connectedAgentTextList(const Json& json, std::string_view key)
{
    const Json* list = record_json::optionalList(json, key);
    QStringList out;
    if (!list)
        return out;
    for (const Json& item : *list) {
        if (item.is_string())
            out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

} // namespace

AgentCredential AgentCredential::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AgentCredential credential;
    credential.id = record_json::requiredText(json, "id", "AgentCredential");
    credential.kind = record_json::textOr(json, "kind", QString());
    credential.name = record_json::textOr(json, "name", QString());
    credential.prefix = record_json::textOr(json, "prefix", QString());
    credential.scopes = connectedAgentTextList(json, "scopes");
    credential.clientId = record_json::optionalText(json, "client_id");
    credential.device = record_json::optionalText(json, "device");
    credential.lastUsedAt = connectedAgentDate(json, "last_used_at");
    credential.expiresAt = connectedAgentDate(json, "expires_at");
    credential.createdAt = connectedAgentDate(json, "created_at").value_or(Clock::instance().now());
    return credential;
}

Json AgentCredential::toJson() const
{
    return Json{{"id", id.toStdString()},
                {"kind", kind.toStdString()},
                {"name", name.toStdString()},
                {"prefix", prefix.toStdString()},
                {"scopes", record_json::textList(scopes)},
                {"client_id", record_json::textOrNull(clientId)},
                {"device", record_json::textOrNull(device)},
                {"last_used_at", connectedAgentDateJson(lastUsedAt)},
                {"expires_at", connectedAgentDateJson(expiresAt)},
                {"created_at", formatWireTime(createdAt).toStdString()}};
}

ConnectedAgent ConnectedAgent::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ConnectedAgent agent;
    agent.actorId = record_json::requiredText(json, "actor_id", "ConnectedAgent");
    agent.name = record_json::textOr(json, "name", QString());
    if (const Json* list = record_json::optionalList(json, "credentials")) {
        for (const Json& item : *list) {
            if (item.is_object())
                agent.credentials.append(AgentCredential::fromJson(item));
        }
    }
    return agent;
}

Json ConnectedAgent::toJson() const
{
    Json list = Json::array();
    for (const AgentCredential& credential : credentials)
        list.push_back(credential.toJson());
    return Json{{"actor_id", actorId.toStdString()}, {"name", name.toStdString()}, {"credentials", std::move(list)}};
}

IssuedAgentKey IssuedAgentKey::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return IssuedAgentKey{record_json::requiredText(json, "actor_id", "IssuedAgentKey"),
                          record_json::requiredText(json, "credential_id", "IssuedAgentKey"),
                          record_json::requiredText(json, "secret", "IssuedAgentKey")};
}

QStringList normaliseAgentScopes(const QStringList& scopes)
{
    QStringList out;
    for (const QString& scope : scopes) {
        QString current = scope;
        if (scope == QLatin1String("tolvik:read"))
            current = QString::fromLatin1(kAgentScopeRead);
        else if (scope == QLatin1String("tolvik:write"))
            current = QString::fromLatin1(kAgentScopeWrite);
        else if (scope == QLatin1String("tolvik:message"))
            current = QString::fromLatin1(kAgentScopeMessage);
        if (!out.contains(current))
            out.append(current);
    }
    return out;
}

} // namespace tolvik
