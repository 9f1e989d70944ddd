#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// Reading an access token's claims without checking its signature: only for
// deciding what to do locally (refresh early, compare the subject), never for
// trusting anything.

// The claims object of a JWT, or nothing for a null/empty token, a token with
// fewer than two parts, or a middle part that is not base64url of a UTF-8 JSON
// object. Missing base64 padding is tolerated.
std::optional<Json> readJwtClaims(const QString& token);
std::optional<Json> readJwtClaims(const std::optional<QString>& token);

// The "sub" claim when it is a non-empty string.
std::optional<QString> jwtSubject(const QString& token);
std::optional<QString> jwtSubject(const std::optional<QString>& token);

// The "exp" claim, seconds since the epoch, when it is a number (a fraction is
// truncated).
std::optional<qint64> jwtExpirySeconds(const QString& token);

// Present, and three non-empty parts split at ".".
bool isUsableAccessToken(const std::optional<QString>& token);

} // namespace tolvik
