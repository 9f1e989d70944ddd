#include "calls/media_service_token.h"

#include "json_util.h"
#include "jwt.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

std::optional<MediaServiceGrant> admitMediaServiceToken(const QString& token, const MediaServiceKey& key,
                                                        qint64 nowSeconds)
{
    const std::optional<Json> claims = Jwt::verify(token.toUtf8(), key.secret, nowSeconds);
    if (!claims || !claims->contains("exp") || jsonString(*claims, "iss") != key.key)
        return std::nullopt;
    const auto video = claims->find("video");
    if (video == claims->end() || !video->is_object())
        return std::nullopt;
    const auto flag = [&](const char* name) {
        const auto it = video->find(name);
        return it != video->end() && it->is_boolean() && it->get<bool>();
    };
    MediaServiceGrant grant;
    grant.room = jsonString(*video, "room");
    grant.identity = jsonString(*claims, "sub");
    if (!flag("roomJoin") || grant.room.isEmpty() || grant.identity.isEmpty())
        return std::nullopt;
    // The service's defaults: a grant that does not say may publish and subscribe.
    const auto allowed = [&](const char* name) {
        const auto it = video->find(name);
        return it == video->end() || (it->is_boolean() && it->get<bool>());
    };
    grant.canPublish = allowed("canPublish");
    grant.canSubscribe = allowed("canSubscribe");
    grant.canPublishData = allowed("canPublishData");
    return grant;
}

QByteArray makeMediaServiceToken(const MediaServiceKey& key, const MediaServiceGrant& grant, qint64 expiresAtSeconds)
{
    const Json claims = {{"iss", key.key.toStdString()},
                         {"sub", grant.identity.toStdString()},
                         {"exp", expiresAtSeconds},
                         {"video",
                          {{"roomJoin", true},
                           {"room", grant.room.toStdString()},
                           {"canPublish", grant.canPublish},
                           {"canSubscribe", grant.canSubscribe},
                           {"canPublishData", grant.canPublishData}}}};
    return Jwt::sign(claims, key.secret);
}

} // namespace tolvik::devbackend
