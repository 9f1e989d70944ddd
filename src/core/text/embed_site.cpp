#include "core/text/embed_site.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {
namespace {

EmbedSiteResult embedSiteError(const char* message)
{
    return {QString::fromUtf8(message), std::nullopt};
}

bool embedSiteIsAsciiLabelChar(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-';
}

bool embedSiteLabelIsValid(const QString& label)
{
    static const QRegularExpression ascii(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?")));
    if (ascii.match(label).hasMatch())
        return true;
    // An internationalised label as typed (not yet in its punycode form).
    if (label.isEmpty() || label.size() >= 64 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
        return false;
    bool beyondAscii = false;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        if (u > 127)
            beyondAscii = true;
        else if (!embedSiteIsAsciiLabelChar(u))
            return false;
    }
    return beyondAscii;
}

bool embedSiteIsDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

EmbedSiteResult normalizeEmbedSite(const QString& entry)
{
    const QString trimmed = entry.trimmed();
    const bool hasSeparator = std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c.isSpace() || c == u';' || c == u',' || c == u'\'' || c == u'"';
    });
    if (trimmed.isEmpty() || hasSeparator)
        return embedSiteError("A site is one https address with no spaces or punctuation around it");

    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*)://([^/?#@\\\\]*)/?")));
    const QRegularExpressionMatch m = shape.match(trimmed);
    if (!m.hasMatch())
        return embedSiteError("A site is a scheme and a host, like https://shop.example.com, with no path");

    const QString scheme = m.captured(1).toLower();
    const bool https = scheme == QLatin1String("https");
    if (!https && scheme != QLatin1String("http"))
        return embedSiteError("A site starts with https://");

    QString host = m.captured(2);
    std::optional<int> port;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        QStringView digits = QStringView(host).mid(colon + 1);
        if (!embedSiteIsDigits(digits))
            return embedSiteError("A port is a number from 1 to 65535");
        while (digits.size() > 1 && digits.front() == u'0')
            digits = digits.mid(1);
        const int value = digits.size() <= 5 ? digits.toInt() : 0;
        if (value < 1 || value > 65535)
            return embedSiteError("A port is a number from 1 to 65535");
        port = value;
        host.truncate(colon);
    }

    const bool wildcard = host.startsWith(QLatin1String("*."));
    if (wildcard)
        host.remove(0, 2);

    if (host.isEmpty() || host.contains(QLatin1Char('*')))
        return embedSiteError("A site names a host; a wildcard is only a whole first label");
    host = host.toLower();
    const QStringList labels = host.split(QLatin1Char('.'));
    if (host.size() >= 254 || !std::all_of(labels.begin(), labels.end(), embedSiteLabelIsValid))
        return embedSiteError("That host name is not valid");
    const bool loopbackAddress = host == QLatin1String("127.0.0.1");
    const bool numeric = std::all_of(labels.begin(), labels.end(), [](const QString& l) { return embedSiteIsDigits(l); });
    if (numeric && !loopbackAddress)
        return embedSiteError("A site is a host name; the only address allowed is 127.0.0.1");

    const char* wildcardMessage = "A wildcard covers the subdomains of a domain, like https://*.example.com";
    if (wildcard && !host.contains(QLatin1Char('.')))
        return embedSiteError(wildcardMessage);
    const bool local = loopbackAddress || host == QLatin1String("localhost");
    if (!https && !local)
        return embedSiteError("Only localhost may use http; every other site uses https");
    if (wildcard && local)
        return embedSiteError(wildcardMessage);

    QString site = scheme + QLatin1String("://");
    if (wildcard)
        site += QLatin1String("*.");
    site += host;
    if (port && *port != (https ? 443 : 80))
        site += QLatin1Char(':') + QString::number(*port);
    return {std::nullopt, site};
}

EmbedSiteResult checkNewEmbedSite(const QString& entry, const QStringList& listed)
{
    EmbedSiteResult result = normalizeEmbedSite(entry);
    if (result.site && listed.contains(*result.site))
        return {QStringLiteral("That site is already listed"), std::nullopt};
    return result;
}

} // namespace tolvik
