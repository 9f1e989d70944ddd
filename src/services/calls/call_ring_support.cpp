#include "services/calls/call_ring_support.h"

namespace tolvik {

std::optional<CallMediaCredentials> CallMediaCredentials::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto text = [&](const char* key) -> QString {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string())
            return {};
        return QString::fromStdString(it->get<std::string>());
    };
    CallMediaCredentials out{text("url"), text("room"), text("token"), text("identity")};
    if (out.url.isEmpty() || out.room.isEmpty() || out.token.isEmpty() || out.identity.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<CallMediaCredentials> CallMediaCredentials::fromPushData(const Json& data)
{
    if (!data.is_object() || !data.contains("media"))
        return std::nullopt;
    const Json& media = data["media"];
    // Push data maps carry texts only, so the media map may come as its JSON.
    if (media.is_string()) {
        const std::optional<Json> parsed = parseJson(qStringFromUtf8(media.get<std::string>()));
        return parsed ? tryParse(*parsed) : std::nullopt;
    }
    return tryParse(media);
}

} // namespace tolvik
