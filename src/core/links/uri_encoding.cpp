#include "core/links/uri_encoding.h"

#include "utils/paths/url_parts.h"

#include <QStringDecoder>

namespace tolvik {
namespace {

int uriEncodingHexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QString> strictPercentDecode(QStringView text, bool plusIsSpace)
{
    if (!text.contains(QLatin1Char('%')) && !(plusIsSpace && text.contains(QLatin1Char('+'))))
        return text.toString();
    QString out;
    QByteArray pending;
    auto flush = [&out, &pending]() -> bool {
        if (pending.isEmpty())
            return true;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(pending);
        pending.clear();
        if (decoder.hasError())
            return false;
        out += decoded;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('%')) {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = uriEncodingHexValue(text[i + 1]);
            const int lo = uriEncodingHexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            pending.append(static_cast<char>(hi * 16 + lo));
            i += 2;
            continue;
        }
        if (!flush())
            return std::nullopt;
        out += (plusIsSpace && c == QLatin1Char('+')) ? QChar(u' ') : c;
    }
    if (!flush())
        return std::nullopt;
    return out;
}

QString encodeQueryComponent(const QString& value)
{
    QString encoded = encodeRouteId(value);
    // A lone "." or ".." is no path segment here; keep it readable.
    if (!value.isEmpty() && value.count(QLatin1Char('.')) == value.size())
        encoded = value;
    return encoded.replace(QStringLiteral("%20"), QStringLiteral("+"));
}

std::optional<QHash<QString, QString>> parseQueryString(QStringView query)
{
    QHash<QString, QString> out;
    for (QStringView piece : query.split(QLatin1Char('&'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq == 0)
            continue;
        const QStringView rawKey = eq < 0 ? piece : piece.left(eq);
        if (rawKey.isEmpty())
            continue;
        const auto key = strictPercentDecode(rawKey, true);
        const auto value = eq < 0 ? std::optional<QString>(QString()) : strictPercentDecode(piece.mid(eq + 1), true);
        if (!key || !value)
            return std::nullopt;
        out.insert(*key, *value);
    }
    return out;
}

} // namespace tolvik
