#include "services/link_preview/link_preview_service.h"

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

} // namespace

std::optional<LinkPreview> LinkPreviewService::cachedPreview(const QString& url)
{
    return _cache.get(url);
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetchPreview(QString url)
{
    if (std::optional<LinkPreview> held = _cache.get(url))
        co_return held;
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    if (!HttpTransport::isTrustedHost(address) && HttpTransport::isNonPublicHost(address.host())) {
        linkPreviewNote("not a public host, no preview");
        co_return std::nullopt;
    }

    std::shared_ptr<SharedResult<std::optional<LinkPreview>>> flight = _flights.value(url);
    if (!flight) {
        flight = std::make_shared<SharedResult<std::optional<LinkPreview>>>();
        _flights.insert(url, flight);
    }
    // Started outside the co_await: its closure must not live in this frame.
    QCoro::Task<std::optional<LinkPreview>> shared = flight->run([this, address, url] { return load(address, url); });
    const AliveGuard alive = _alive.guard();
    std::optional<LinkPreview> preview = co_await std::move(shared);
    if (alive && _flights.value(url) == flight && !flight->isRunning())
        _flights.remove(url);
    co_return preview;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::load(QUrl address, QString url)
{
    const AliveGuard alive = _alive.guard();
    if (const std::optional<XLink> x = parseXLink(address)) {
        LinkPreview preview = xProfilePreview(x->handle);
        if (x->kind == XLink::Kind::post) {
            QCoro::Task<LinkPreview> post = loadXPost(address, x->postId);
            preview = co_await std::move(post);
        }
        if (alive)
            _cache.put(url, preview);
        std::optional<LinkPreview> answer = preview;
        co_return answer;
    }
    HttpRequest request;
    request.url = address;
    request.timeoutMs = kFetchTimeoutMs;
    request.publicHostsOnly = true;
    request.setHeader("Accept", "text/html");
    LinkPreview preview = fallbackLinkPreview(address);
    try {
        const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
        const QByteArray length = response.header("Content-Length");
        if (response.isSuccess() && linkPreviewIsHtml(response) && length.toLongLong() <= kMaxPageBytes
            && response.body.size() <= kMaxPageBytes) {
            // Pages come from anyone: parsed on the CPU pool, never on the UI thread.
            QCoro::Task<LinkPreview> reading = runOnPool(
                [body = response.body, pageUrl = response.url.isValid() ? response.url : address] {
                    return readLinkPreviewPage(body, pageUrl);
                });
            preview = co_await std::move(reading);
        }
    } catch (const std::exception& error) {
        linkPreviewNote("page not fetched:", error.what());
    }
    if (alive)
        _cache.put(url, preview);
    std::optional<LinkPreview> answer = preview;
    co_return answer;
}

QCoro::Task<LinkPreview> LinkPreviewService::loadXPost(QUrl address, QString postId)
{
    HttpRequest request;
    QUrl endpoint = _xPostEndpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), postId);
    query.addQueryItem(QStringLiteral("lang"), QStringLiteral("en"));
    query.addQueryItem(QStringLiteral("token"), xPostToken(postId));
    endpoint.setQuery(query);
    request.url = endpoint;
    request.timeoutMs = kFetchTimeoutMs;
    request.publicHostsOnly = true;
    request.setHeader("Accept", "application/json");
    try {
        const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
        if (response.isSuccess() && response.body.size() <= kMaxPageBytes) {
            if (std::optional<LinkPreview> post = readXPost(response.body))
                co_return *post;
        }
    } catch (const std::exception& error) {
        linkPreviewNote("post not fetched:", error.what());
    }
    co_return fallbackLinkPreview(address);
}

} // namespace tolvik
