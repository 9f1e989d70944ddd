#include "jwt.h"

#include <nlohmann/json.hpp>

#include <QMessageAuthenticationCode>

namespace tolvik::devbackend {

namespace {

constexpr auto kJwtBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray jwtSignature(const QByteArray& signingInput, const QByteArray& secret)
{
    return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256).toBase64(kJwtBase64);
}

// Compares in time independent of where the first difference lies.
bool jwtConstantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QByteArray Jwt::sign(const Json& claims, const QByteArray& secret)
{
    const Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    const QByteArray signingInput = dumpJson(header).toBase64(kJwtBase64) + '.' + dumpJson(claims).toBase64(kJwtBase64);
    return signingInput + '.' + jwtSignature(signingInput, secret);
}

std::optional<Json> Jwt::verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds)
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || secret.isEmpty())
        return std::nullopt;
    const auto header = parseJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding));
    if (!header || !header->is_object() || jsonString(*header, "alg") != QLatin1String("HS256"))
        return std::nullopt;
    if (!jwtConstantTimeEquals(jwtSignature(parts[0] + '.' + parts[1], secret), parts[2]))
        return std::nullopt;
    auto claims = parseJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
    if (!claims || !claims->is_object())
        return std::nullopt;
    const auto exp = claims->find("exp");
    if (exp != claims->end()) {
        if (!exp->is_number() || exp->get<double>() <= double(nowSeconds))
            return std::nullopt;
    }
    return claims;
}

} // namespace tolvik::devbackend
