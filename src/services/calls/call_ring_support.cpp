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

} // namespace tolvik
