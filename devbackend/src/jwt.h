#pragma once

#include "json_util.h"

#include <QByteArray>

#include <optional>

namespace tolvik::devbackend {

// HS256 JSON Web Tokens: what the hosted sign-in service issues as access
// tokens and what the product API and the gateway verify.
class Jwt
{
public:
    static QByteArray sign(const Json& claims, const QByteArray& secret);
    // The claims of a token whose signature holds and whose "exp" (when
    // present) lies after nowSeconds; nullopt otherwise.
    static std::optional<Json> verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds);
};

} // namespace tolvik::devbackend
