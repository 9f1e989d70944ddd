#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// The hosted sign-in service's user, as its REST API sends it.
struct AuthUser
{
    QString id;
    std::optional<QString> email;
    Json userMetadata = Json::object();
    // The whole record, kept so the stored session round-trips unchanged.
    Json raw = Json::object();

    // Nothing when the value is not an object with a text "id".
    static std::optional<AuthUser> fromJson(const Json& value);
    Json toJson() const;
};

// A signed-in session: the tokens and, when known, the user.
struct AuthSession
{
    QString accessToken;
    QString refreshToken; // empty when the session cannot be refreshed
    QString tokenType = QStringLiteral("bearer");
    std::optional<qint64> expiresIn; // seconds, as issued
    std::optional<qint64> expiresAt; // whole seconds since the epoch
    std::optional<AuthUser> user;

    // The service's session form (also the stored form). Nothing without an
    // access token. A missing "expires_at" is derived from "expires_in" and
    // `nowSeconds` when given.
    static std::optional<AuthSession> fromJson(const Json& value, std::optional<qint64> nowSeconds = std::nullopt);
    Json toJson() const;
    QString toJsonText() const;
};

// A refresh or sign-up answer: either may be missing.
struct AuthResponse
{
    std::optional<AuthSession> session;
    std::optional<AuthUser> user;
};

} // namespace tolvik
