#include "services/link_preview/link_preview_service.h"

#include "core/config/app_constants.h"
#include "core/text/link_recognition.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/link_preview/x_post_preview.h"
#include "utils/async/cpu_pool.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>

#include <exception>

namespace tolvik {

Q_LOGGING_CATEGORY(lcLinkPreview, "tolvik.link_preview")

namespace {

// Logged outside the coroutine: the category's local type cannot live in its frame.
void linkPreviewNote(const char* what, const char* detail = "")
{
    qCDebug(lcLinkPreview) << what << detail;
}

bool linkPreviewIsHtml(const HttpResponse& response)
{
    const QByteArray type = response.header("Content-Type").trimmed().toLower();
    return type == "text/html" || type.startsWith("text/html;");
}

// The browser of a phone: the endpoints answer it with their light pages.
constexpr const char* kLinkPreviewUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 14_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/14.0 Mobile/15E148 Safari/604.1";

HttpRequest linkPreviewRequest(QUrl url, qint64 timeoutMs)
{
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutMs = timeoutMs;
    request.maxRedirects = LinkPreviewService::kMaxRedirects;
    request.publicHostsOnly = true;
    request.maxBodyBytes = LinkPreviewService::kMaxPageBytes;
    request.setHeader("User-Agent", kLinkPreviewUserAgent);
    return request;
}

// Every request of the previews goes out here.
QCoro::Task<HttpResponse> linkPreviewSend(HttpRequest request)
{
    return HttpTransport::instance().send(std::move(request));
}

QUrl linkPreviewEndpoint(const char* key, const char* fallback)
{
    const std::optional<QString> configured = AppConstants::environmentValue(QString::fromLatin1(key));
    return QUrl(configured && !configured->trimmed().isEmpty() ? configured->trimmed() : QString::fromLatin1(fallback));
}

QUrl linkPreviewPath(QUrl base, const QString& path)
{
    QString joined = base.path();
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    base.setPath(joined + path);
    return base;
}

Json linkPreviewJson(const QByteArray& body)
{
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// A link the page path may fetch: http or https, and not a literal address
// that is not public (names are judged by the transport on every hop).
bool linkPreviewMayFetch(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return HttpTransport::isTrustedOrigin(address) || !HttpTransport::isNonPublicHost(address.host());
}

} // namespace

LinkPreviewService::LinkPreviewService()
    : _syndicationBase(linkPreviewEndpoint("X_SYNDICATION_URL", "https://cdn.syndication.twimg.com")),
      _oembedBase(linkPreviewEndpoint("X_OEMBED_URL", "https://publish.twitter.com")),
      _instagramBase(linkPreviewEndpoint("INSTAGRAM_URL", "https://www.instagram.com"))
{
}

std::optional<LinkPreview> LinkPreviewService::cachedPreview(const QString& url)
{
    return _cache.get(url);
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetchPreview(QString url)
{
    if (std::optional<LinkPreview> held = _cache.get(url))
        co_return held;
    std::shared_ptr<SharedResult<std::optional<LinkPreview>>> flight = _flights.value(url);
    if (!flight) {
        flight = std::make_shared<SharedResult<std::optional<LinkPreview>>>();
        _flights.insert(url, flight);
    }
    // Started outside the co_await: its closure must not live in this frame.
    QCoro::Task<std::optional<LinkPreview>> shared = flight->run([this, url] { return load(url); });
    const AliveGuard alive = _alive.guard();
    std::optional<LinkPreview> preview;
    try {
        preview = co_await std::move(shared);
    } catch (const std::exception& error) {
        linkPreviewNote("preview failed:", error.what());
    }
    if (alive && _flights.value(url) == flight && !flight->isRunning())
        _flights.remove(url);
    if (!preview)
        preview = fallbackLinkPreview(url);
    co_return preview;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::load(QString url)
{
    const AliveGuard alive = _alive.guard();
    std::optional<LinkPreview> special;
    if (isXPostUrl(url)) {
        QCoro::Task<std::optional<LinkPreview>> syndication = fetchTweetSyndication(url);
        special = co_await std::move(syndication);
        if (!special && alive) {
            QCoro::Task<std::optional<LinkPreview>> oembed = fetchTweetOEmbed(url);
            special = co_await std::move(oembed);
        }
    } else if (instagramMedia(url)) {
        QCoro::Task<std::optional<LinkPreview>> instagram = fetchInstagramPreview(url);
        special = co_await std::move(instagram);
    }
    if (!special) {
        // A post whose author's handle leads its path shows as the profile when both reads failed.
        if (const std::optional<QString> handle = xProfileHandle(url))
            special = xProfilePreview(*handle);
    }
    if (special) {
        if (alive)
            _cache.put(url, *special);
        co_return special;
    }
    if (!alive)
        co_return std::nullopt;
    QCoro::Task<std::optional<LinkPreview>> page = loadPage(url);
    std::optional<LinkPreview> preview = co_await std::move(page);
    if (preview && alive)
        _cache.put(url, *preview);
    co_return preview;
}

// None for anything but a readable page: the caller shows the fallback, uncached.
QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::loadPage(QString url)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!linkPreviewMayFetch(address)) {
        linkPreviewNote("not a public web address, no request");
        co_return std::nullopt;
    }
    try {
        const HttpResponse response =
            co_await linkPreviewSend(linkPreviewRequest(address, kFetchTimeoutMs));
        if (response.status != 200 || response.body.isEmpty() || !linkPreviewIsHtml(response))
            co_return std::nullopt;
        // Pages come from anyone: parsed on the CPU pool, never on the UI thread.
        QCoro::Task<LinkPreview> reading = runOnPool([body = response.body, url] { return readLinkPreviewPage(body, url); });
        std::optional<LinkPreview> preview = co_await std::move(reading);
        co_return preview;
    } catch (const std::exception& error) {
        linkPreviewNote("page not fetched:", error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetchTweetSyndication(QString url)
{
    const std::optional<QString> id = tweetIdFromUrl(url);
    if (!id)
        co_return std::nullopt;
    QUrl endpoint = linkPreviewPath(_syndicationBase, QStringLiteral("/tweet-result"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), *id);
    query.addQueryItem(QStringLiteral("token"), syndicationToken(*id));
    query.addQueryItem(QStringLiteral("lang"), QStringLiteral("en"));
    endpoint.setQuery(query);
    try {
        const HttpResponse response =
            co_await linkPreviewSend(linkPreviewRequest(endpoint, kSpecialTimeoutMs));
        if (response.status == 200 && !response.body.isEmpty() && !response.bodyTruncated)
            co_return xPostFromSyndication(linkPreviewJson(response.body), url);
    } catch (const std::exception& error) {
        linkPreviewNote("post not fetched:", error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetchTweetOEmbed(QString url)
{
    QUrl endpoint = linkPreviewPath(_oembedBase, QStringLiteral("/oembed"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), url);
    query.addQueryItem(QStringLiteral("omit_script"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("dnt"), QStringLiteral("true"));
    query.addQueryItem(QStringLiteral("hide_thread"), QStringLiteral("true"));
    endpoint.setQuery(query);
    try {
        const HttpResponse response =
            co_await linkPreviewSend(linkPreviewRequest(endpoint, kSpecialTimeoutMs));
        if (response.status == 200 && !response.body.isEmpty() && !response.bodyTruncated)
            co_return xPostFromOEmbed(linkPreviewJson(response.body), url);
    } catch (const std::exception& error) {
        linkPreviewNote("post embed not fetched:", error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetchInstagramPreview(QString url)
{
    const std::optional<InstagramMedia> media = instagramMedia(url);
    if (!media)
        co_return std::nullopt;
    const QUrl endpoint = linkPreviewPath(
        _instagramBase, QLatin1Char('/') + media->kind + QLatin1Char('/') + media->code + QStringLiteral("/embed/captioned/"));
    try {
        const HttpResponse response =
            co_await linkPreviewSend(linkPreviewRequest(endpoint, kSpecialTimeoutMs));
        if (response.status == 200 && !response.body.isEmpty() && linkPreviewIsHtml(response)) {
            QCoro::Task<std::optional<LinkPreview>> reading =
                runOnPool([body = response.body] { return parseInstagramEmbed(body); });
            std::optional<LinkPreview> preview = co_await std::move(reading);
            co_return preview;
        }
    } catch (const std::exception& error) {
        linkPreviewNote("post page not fetched:", error.what());
    }
    co_return std::nullopt;
}

} // namespace tolvik
