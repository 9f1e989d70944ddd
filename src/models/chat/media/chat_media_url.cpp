#include "models/chat/media/chat_media_url.h"

#include "core/config/app_constants.h"
#include "core/documents/received_document_address.h"
#include "core/text/inline_links.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace tolvik {
namespace {

bool isBareChatMediaPath(const QString& text)
{
    // Anchored on the whole text: a trailing newline is not a path.
    static const QRegularExpression barePath(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:chat_uploads/.+|documents/[^/]+/[^/]+)")));
    if (!barePath.match(text).hasMatch())
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return !text.split(separators).contains(QStringLiteral(".."));
}

QString chatMediaBase()
{
    // The configured base without its one trailing slash.
    QString base = AppConstants::storageUrl();
    if (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

int chatMediaDefaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

const QString& chatMediaPublicPrefix()
{
    static const QString prefix = QStringLiteral("/storage/v1/object/public/documents/");
    return prefix;
}

} // namespace

std::optional<QString> chatMediaPath(const std::optional<QString>& reference)
{
    if (!reference)
        return reference;
    const QString base = chatMediaBase();
    if (base.isEmpty())
        return reference;
    const QString prefix = base + chatMediaPublicPrefix();
    if (!reference->startsWith(prefix))
        return reference;
    const QString rest = reference->mid(prefix.size());
    return isBareChatMediaPath(rest) ? std::optional<QString>(rest) : reference;
}

std::optional<QString> receivedDocumentUrl(const Json& reference)
{
    const auto text = JsonRead::text(reference);
    if (!text)
        return std::nullopt;
    return receivedDocumentAddress(*text);
}

bool isLocalDeviceMediaPath(const std::optional<QString>& reference)
{
    if (!reference)
        return false;
    const QString text = reference->trimmed().toLower();
    if (text.isEmpty())
        return false;
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
        return false;
    if (text.startsWith(QLatin1String("file://")) || text.startsWith(QLatin1String("content://"))
        || text.startsWith(QLatin1Char('/')))
        return true;
    static const char* const markers[] = {"/var/mobile", "/private/var", "/storage/emulated", "outgoingtemp",
                                          "shared_file_", "pluginkitplugin", "/tmp/", "/cache/", "/data/user/"};
    return std::any_of(std::begin(markers), std::end(markers),
                       [&text](const char* marker) { return text.contains(QLatin1String(marker)); });
}

std::optional<QString> chatMediaUrl(const std::optional<QString>& reference)
{
    if (!reference || !isBareChatMediaPath(*reference))
        return reference;
    const QString base = chatMediaBase();
    if (base.isEmpty())
        return reference;
    return base + chatMediaPublicPrefix() + *reference;
}

std::optional<QString> receivedMediaUrl(const Json& reference)
{
    const auto text = JsonRead::text(reference);
    if (!text || text->isEmpty())
        return std::nullopt;
    if (isBareChatMediaPath(*text))
        return chatMediaUrl(*text);

    // Tolerant: the addresses chatMediaUrl makes keep a file name's spaces as
    // they are, and one read back from the cache must still be fetchable.
    const QUrl url(*text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString normalised = scheme + text->mid(text->indexOf(u':'));
    if (scheme == QLatin1String("https"))
        return normalised;

    const QUrl storage(chatMediaBase(), QUrl::StrictMode);
    if (!storage.isValid() || storage.host().isEmpty())
        return std::nullopt;
    const QString storageScheme = storage.scheme().toLower();
    const bool sameService = scheme == storageScheme
                             && url.host().compare(storage.host(), Qt::CaseInsensitive) == 0
                             && url.port(chatMediaDefaultPort(scheme)) == storage.port(chatMediaDefaultPort(storageScheme));
    if (sameService && url.path().startsWith(QLatin1String("/storage/v1/")))
        return normalised;
    return std::nullopt;
}

QString StableMediaCacheKey::stableKey(const QString& url)
{
    static const QRegularExpression storagePath(
        QStringLiteral("/storage/v1/(?:object|render/image)/(?:public|sign)/(.+?)(?:\\?|$)"));
    const QRegularExpressionMatch match = storagePath.match(url);
    if (!match.hasMatch())
        return url;
    const QString path = match.captured(1);
    if (!url.contains(QLatin1String("/render/image/")))
        return path;

    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return url;
    const QUrlQuery query(parsed);
    QStringList kept;
    for (const char* name : {"format", "height", "quality", "resize", "width"}) {
        const QString key = QLatin1String(name);
        if (query.hasQueryItem(key))
            kept.append(key + u'=' + query.queryItemValue(key, QUrl::FullyDecoded));
    }
    return kept.isEmpty() ? path : path + u'?' + kept.join(u'&');
}

} // namespace tolvik
