#include "services/auth/auth_session.h"

#include "utils/json/json_read.h"

namespace tolvik {

std::optional<AuthUser> AuthUser::fromJson(const Json& value)
{
    const auto id = JsonRead::text(value, "id");
    if (!id || id->isEmpty())
        return std::nullopt;
    AuthUser user;
    user.id = *id;
    user.email = JsonRead::text(value, "email");
    if (const Json* metadata = JsonRead::object(value, "user_metadata"))
        user.userMetadata = *metadata;
    user.raw = value;
    return user;
}

Json AuthUser::toJson() const
{
    Json out = raw.is_object() ? raw : Json::object();
    out["id"] = id;
    if (email)
        out["email"] = *email;
    else
        out.erase("email");
    out["user_metadata"] = userMetadata.is_object() ? userMetadata : Json::object();
    return out;
}

std::optional<AuthSession> AuthSession::fromJson(const Json& value, std::optional<qint64> nowSeconds)
{
    const auto access = JsonRead::text(value, "access_token");
    if (!access || access->isEmpty())
        return std::nullopt;
    AuthSession session;
    session.accessToken = *access;
    session.refreshToken = JsonRead::text(value, "refresh_token").value_or(QString());
    if (const auto type = JsonRead::text(value, "token_type"))
        session.tokenType = *type;
    session.expiresIn = JsonRead::truncatedInteger(value, "expires_in");
    session.expiresAt = JsonRead::truncatedInteger(value, "expires_at");
    if (!session.expiresAt && session.expiresIn && nowSeconds)
        session.expiresAt = *nowSeconds + *session.expiresIn;
    if (const Json* user = JsonRead::object(value, "user"))
        session.user = AuthUser::fromJson(*user);
    return session;
}

Json AuthSession::toJson() const
{
    Json out = Json::object();
    out["access_token"] = accessToken;
    out["token_type"] = tokenType;
    if (expiresIn)
        out["expires_in"] = *expiresIn;
    if (expiresAt)
        out["expires_at"] = *expiresAt;
    out["refresh_token"] = refreshToken;
    out["user"] = user ? user->toJson() : Json();
    return out;
}

QString AuthSession::toJsonText() const
{
    return toJsonString(toJson());
}

} // namespace tolvik
