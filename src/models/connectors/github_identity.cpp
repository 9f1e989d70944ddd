#include "models/connectors/github_identity.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

std::optional<QString> githubIdentityText(const Json& json, std::string_view key)
{
    std::optional<QString> text = record_json::optionalText(json, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

GitHubIdentity GitHubIdentity::fromJson(const Json& json)
{
    record_json::requireObject(json);
    return {githubIdentityText(json, "login"), githubIdentityText(json, "connected_login")};
}

Json GitHubIdentity::toJson() const
{
    Json json = Json::object();
    json["login"] = record_json::textOrNull(login);
    json["connected_login"] = record_json::textOrNull(connectedLogin);
    return json;
}

} // namespace tolvik
