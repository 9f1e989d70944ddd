#include "services/gateway/gateway_protocol.h"

#include <QRegularExpression>

namespace tolvik {

QStringList bearerProtocols(const QString& token)
{
    return {QStringLiteral("bearer"), token};
}

bool gatewayFrameFits(const QString& text, qsizetype limitBytes)
{
    // A UTF-16 unit is one to three UTF-8 bytes: only the middle needs counting.
    if (text.size() > limitBytes)
        return false;
    if (text.size() * 3 <= limitBytes)
        return true;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            // A lone surrogate goes out as U+FFFD.
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
    }
    return bytes <= limitBytes;
}

std::optional<Json> readGatewayFrame(const QString& text, qsizetype limitBytes)
{
    if (!gatewayFrameFits(text, limitBytes))
        return std::nullopt;
    std::optional<Json> frame = parseJson(text);
    if (!frame || !frame->is_object())
        return std::nullopt;
    return frame;
}

bool allowsPlainSocket(const QString& backendUrl)
{
    const QUrl url(backendUrl.trimmed());
    if (url.scheme().toLower() != QLatin1String("http"))
        return true;
    // QUrl lower-cases the host and drops IPv6 brackets.
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QUrl gatewayStreamUrl(const QString& backendUrl)
{
    QUrl url(backendUrl.trimmed());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else if (scheme == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/ws/v1/stream"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

std::optional<InboxId> InboxId::parse(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+)-([0-9]+)")));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool msOk = false;
    bool seqOk = false;
    InboxId id{match.captured(1).toLongLong(&msOk), match.captured(2).toLongLong(&seqOk)};
    if (!msOk || !seqOk)
        return std::nullopt;
    return id;
}

QString InboxId::toString() const
{
    return QString::number(ms) + QLatin1Char('-') + QString::number(seq);
}

bool isInboxIdAfter(const QString& id, const std::optional<QString>& cursor)
{
    const auto candidate = InboxId::parse(id);
    if (!candidate)
        return false;
    const auto current = cursor ? InboxId::parse(*cursor) : std::nullopt;
    if (!current)
        return true;
    return *candidate > *current;
}

bool RecentInboxIds::add(const QString& id)
{
    if (id.isEmpty())
        return true;
    if (_set.contains(id))
        return false;
    _order.push_back(id);
    _set.insert(id);
    while (int(_order.size()) > _capacity) {
        _set.remove(_order.front());
        _order.pop_front();
    }
    return true;
}

bool RecentInboxIds::contains(const QString& id) const
{
    return !id.isEmpty() && _set.contains(id);
}

} // namespace tolvik
