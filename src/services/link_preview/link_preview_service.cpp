#include "services/link_preview/link_preview_service.h"

#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"

#include <QLoggingCategory>
#include <QUrl>

#include <exception>

namespace tolvik {

Q_LOGGING_CATEGORY(lcLinkPreview, "tolvik.link_preview")

namespace {

std::shared_ptr<LinkPreviewService>& linkPreviewServiceSlot()
{
    static std::shared_ptr<LinkPreviewService> slot = std::make_shared<LinkPreviewService>();
    return slot;
}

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

LinkPreviewService& LinkPreviewService::instance()
{
    return *linkPreviewServiceSlot();
}

void LinkPreviewService::install(std::shared_ptr<LinkPreviewService> service)
{
    linkPreviewServiceSlot() = service ? std::move(service) : std::make_shared<LinkPreviewService>();
}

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
    std::optional<LinkPreview> preview = co_await std::move(shared);
    if (_flights.value(url) == flight && !flight->isRunning())
        _flights.remove(url);
    co_return preview;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::load(QUrl address, QString url)
{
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
            && response.body.size() <= kMaxPageBytes)
            preview = readLinkPreviewPage(response.body, response.url.isValid() ? response.url : address);
    } catch (const std::exception& error) {
        linkPreviewNote("page not fetched:", error.what());
    }
    _cache.put(url, preview);
    std::optional<LinkPreview> answer = preview;
    co_return answer;
}

} // namespace tolvik
