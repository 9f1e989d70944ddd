#include "core/auth/jwt_claims.h"

#include "utils/json/json_read.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>

namespace tolvik {

std::optional<Json> readJwtClaims(const QString& token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return std::nullopt;

    QByteArray payload = parts.at(1).toLatin1();
    if (payload.size() % 4 != 0)
        payload.append(QByteArray(4 - payload.size() % 4, '='));
    const auto decoded =
        QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    // Refuse bytes that are not UTF-8 instead of reading them with replacements.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;

    auto json = parseJson(text);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

std::optional<Json> readJwtClaims(const std::optional<QString>& token)
{
    return token ? readJwtClaims(*token) : std::nullopt;
}

std::optional<QString> jwtSubject(const QString& token)
{
    const auto claims = readJwtClaims(token);
    if (!claims)
        return std::nullopt;
    auto sub = JsonRead::text(*claims, "sub");
    if (!sub || sub->isEmpty())
        return std::nullopt;
    return sub;
}

std::optional<QString> jwtSubject(const std::optional<QString>& token)
{
    return token ? jwtSubject(*token) : std::nullopt;
}

std::optional<qint64> jwtExpirySeconds(const QString& token)
{
    const auto claims = readJwtClaims(token);
    if (!claims)
        return std::nullopt;
    return JsonRead::truncatedInteger(*claims, "exp");
}

bool isUsableAccessToken(const std::optional<QString>& token)
{
    if (!token)
        return false;
    const QStringList parts = token->split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
    }
    return true;
}

} // namespace tolvik
