#include "services/media/chat_audio_mp3_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/paths/url_parts.h"

#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace tolvik {

namespace {

// The lowered text after the last "." of the last "/"-segment, when that dot is not last.
std::optional<QString> mp3ExtensionOf(const QString& path)
{
    const QString segment = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == segment.size() - 1)
        return std::nullopt;
    return segment.mid(dot + 1).toLower();
}

QString mp3PathOf(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid())
        return parsed.path(QUrl::FullyEncoded);
    return url.section(QLatin1Char('?'), 0, 0);
}

// Strict percent-decoding of UTF-8: none for a stray "%" or bytes that are not UTF-8.
std::optional<QString> mp3PercentDecoded(const QString& text)
{
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (badEscape.match(text).hasMatch())
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes)
        return std::nullopt;
    return decoded;
}

} // namespace

ChatAudioMp3Service::ChatAudioMp3Service(Options options)
    : _options(std::move(options))
{
    if (!_options.cache)
        throw std::invalid_argument("ChatAudioMp3Service needs a chat audio cache");
    if (!_options.currentToken)
        _options.currentToken = [] { return std::optional<QString>(); };
}

StableKeyCacheManager& ChatAudioMp3Service::cache() const
{
    return *_options.cache;
}

QString ChatAudioMp3Service::endpointUrl(const QString& messageId)
{
    if (messageId.isEmpty() || messageId == QLatin1String(".") || messageId == QLatin1String("..")
        || messageId.contains(QLatin1Char('/')))
        throw std::invalid_argument("not a message id");
    return AppConstants::backendUrl() + QStringLiteral("/api/v1/chat/media/") + pathPart(messageId)
        + QStringLiteral("/audio.mp3");
}

QCoro::Task<ChatAudioMp3> ChatAudioMp3Service::fetch(QString messageId, QString originalFileName, QString source)
{
    const std::optional<QString> token = _options.currentToken();
    if (!token || token->isEmpty())
        throw std::runtime_error("Not signed in");
    HttpRequest request;
    request.url = QUrl(endpointUrl(messageId));
    request.bearerToken = *token;
    HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
    const HttpResponse response = co_await transport.send(std::move(request));
    if (response.status == 200 && !response.body.isEmpty()) {
        co_return ChatAudioMp3{response.body,
                               mp3SaveFileName(QString::fromUtf8(response.header("content-disposition")), originalFileName,
                                               source)};
    }
    throw std::runtime_error("MP3 fetch failed: " + std::to_string(response.status));
}

std::optional<QString> ChatAudioMp3Service::cachedPath(const QString& messageId)
{
    try {
        const std::optional<CachedMediaFile> cached = cache().getFileFromCache(endpointUrl(messageId));
        if (cached)
            return cached->path;
    } catch (const std::exception&) {
        // No rendition can be known for an id that has no address.
    }
    return std::nullopt;
}

QCoro::Task<QString> ChatAudioMp3Service::playablePath(QString messageId)
{
    if (const std::optional<QString> cached = cachedPath(messageId))
        co_return *cached;
    const ChatAudioMp3 mp3 = co_await fetch(messageId);
    co_return cache().putFile(endpointUrl(messageId), mp3.bytes, QStringLiteral("mp3")).path;
}

bool ChatAudioMp3Service::needsMp3Transcode(const QString& fileName, const QString& fileUrl)
{
    std::optional<QString> ext = mp3ExtensionOf(fileName);
    if (!ext)
        ext = mp3ExtensionOf(mp3PathOf(fileUrl));
    static const QStringList played = {QStringLiteral("opus"), QStringLiteral("ogg"), QStringLiteral("oga"),
                                       QStringLiteral("webm"), QStringLiteral("weba")};
    return ext && played.contains(*ext);
}

QString ChatAudioMp3Service::mp3SaveFileName(const QString& contentDisposition, const QString& fileName, const QString& source)
{
    static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*[^']*'[^']*'([^;]*)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*\"?([^\";]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!contentDisposition.isEmpty()) {
        const QRegularExpressionMatch ext = extended.match(contentDisposition);
        if (ext.hasMatch()) {
            const std::optional<QString> decoded = mp3PercentDecoded(ext.captured(1).trimmed());
            if (decoded && !decoded->isEmpty())
                return *decoded;
        }
        // The plain parameter only: "filename*" must not be read as one.
        QRegularExpressionMatchIterator it = plain.globalMatch(contentDisposition);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString value = match.captured(1).trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    QString base = fileName.trimmed();
    if (base.isEmpty()) {
        const QString segment = mp3PathOf(source).section(QLatin1Char('/'), -1);
        base = mp3PercentDecoded(segment).value_or(QString());
    }
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base = base.left(dot);
    return (base.isEmpty() ? QStringLiteral("audio") : base) + QStringLiteral(".mp3");
}

} // namespace tolvik
