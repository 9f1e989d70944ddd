#include "services/http/http_transport.h"

#include "services/http/http_transport_notifier.h"
#include "utils/async/completer.h"
#include "utils/net/public_hosts.h"
#include "utils/time/clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QHttpMultiPart>
#include <QMutex>
#include <QMultiHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QThread>
#include <QThreadStorage>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace tolvik {

// Named, not anonymous: these types live in the coroutine frames of send().
namespace http_transport_detail {

struct TransportSettings
{
    QReadWriteLock lock;
    QString userAgent;
    // Where the bearer may go: "scheme://host:port" of each entry given as a
    // URL, and the bare hosts of entries given without a scheme.
    QSet<QString> bearerOrigins;
    QSet<QString> bearerHosts;
    HttpTransport::HostResolver resolver; // none: QHostInfo
};

TransportSettings& transportSettings()
{
    static TransportSettings settings;
    return settings;
}

std::atomic<int>& requestsInFlightCounter()
{
    static std::atomic<int> count{0};
    return count;
}


// What is out now, by method and address without its query (queries may carry secrets).
struct InFlightRegistry
{
    std::mutex lock;
    QMultiHash<quint64, QString> byId;
    // The account token each carries, when it carries one.
    QHash<quint64, QString> tokenById;
    quint64 next = 1;
    // Of those, the hops Qt has not yet said a byte of went out.
    std::atomic<int> notYetOut{0};
};

InFlightRegistry& inFlightRegistry()
{
    static InFlightRegistry registry;
    return registry;
}

struct InFlight
{
    explicit InFlight(const HttpRequest& request)
    {
        ++requestsInFlightCounter();
        InFlightRegistry& registry = inFlightRegistry();
        const std::lock_guard<std::mutex> guard(registry.lock);
        id = registry.next++;
        registry.byId.insert(id, QString::fromLatin1(request.method) + QLatin1Char(' ')
                                     + request.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
        if (!request.bearerToken.isEmpty())
            registry.tokenById.insert(id, request.bearerToken);
    }
    ~InFlight()
    {
        --requestsInFlightCounter();
        InFlightRegistry& registry = inFlightRegistry();
        const std::lock_guard<std::mutex> guard(registry.lock);
        registry.byId.remove(id);
        registry.tokenById.remove(id);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    quint64 id = 0;
};

HttpTransport* transportOverride = nullptr;

// QHostInfo's lookups share Qt's host cache with the connection that follows,
// so the address judged here is the one connected to while the entry lasts.
QCoro::Task<QList<QHostAddress>> systemHostAddresses(QString host)
{
    Completer<QList<QHostAddress>> done;
    auto* context = new QObject;
    QHostInfo::lookupHost(host, context, [done, context](const QHostInfo& info) mutable {
        done.complete(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
        context->deleteLater();
    });
    co_return co_await done.task();
}

QString bearerOriginOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

QNetworkAccessManager* threadNetworkManager()
{
    // One manager per thread; QThreadStorage deletes it when its thread ends
    // (for the main thread, with the application).
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData()) {
        auto* manager = new QNetworkAccessManager();
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        managers.setLocalData(manager);
    }
    return managers.localData();
}

// What a running reply has shown so far, shared by its signal handlers and timers.
struct ReplyWatch
{
    enum class AbortReason { None, Timeout, Cancelled };

    QPointer<QNetworkReply> reply;
    qint64 connectTimeoutMs = 0;
    qint64 receiveTimeoutMs = 0;
    bool requestOut = false; // the request (or part of it) went out
    qint64 lastActivityMicros = 0;
    AbortReason abortReason = AbortReason::None;
    TimerHandle phaseTimer;
    TimerHandle deadlineTimer;

    bool countedNotOut = false;

    ~ReplyWatch() { settleOut(); }

    void activity(bool sent)
    {
        if (sent) {
            requestOut = true;
            settleOut();
        }
        lastActivityMicros = Clock::instance().monotonicMicros();
    }

    // A hop handed to Qt: not out until Qt says a byte of it went.
    void awaitOut()
    {
        requestOut = false;
        if (!countedNotOut) {
            countedNotOut = true;
            ++inFlightRegistry().notYetOut;
        }
    }

    void settleOut()
    {
        if (countedNotOut) {
            countedNotOut = false;
            --inFlightRegistry().notYetOut;
        }
    }

    void abort(AbortReason reason)
    {
        if (!reply || reply->isFinished())
            return;
        if (abortReason == AbortReason::None)
            abortReason = reason;
        // Queued: Qt starts a reply that has a body (or a scheme other than
        // http) on a queued call, and an abort landing before that start
        // still sends the request and reports the end a second time.
        // A reply that already has an error is ending on its own: Qt queues its
        // finish behind the error, and aborting in between sets a second error
        // ("this method must only be called once"). The reason set above still
        // decides the outcome when that finish arrives.
        QMetaObject::invokeMethod(
            reply.data(),
            [target = reply] {
                if (target && !target->isFinished() && target->error() == QNetworkReply::NoError)
                    target->abort();
            },
            Qt::QueuedConnection);
    }

    void stopTimers()
    {
        phaseTimer.cancel();
        deadlineTimer.cancel();
    }
};

// Connect phase until the request is out, then the longest silence allowed.
// Re-armed lazily from the last activity, so progress never piles up timers.
void armPhaseTimer(const std::shared_ptr<ReplyWatch>& watch, qint64 delayMs)
{
    std::weak_ptr<ReplyWatch> weak = watch;
    watch->phaseTimer = Scheduler::instance().singleShot(delayMs, [weak] {
        const auto watch = weak.lock();
        if (!watch || !watch->reply || watch->reply->isFinished())
            return;
        const qint64 limitMs = watch->requestOut ? watch->receiveTimeoutMs : watch->connectTimeoutMs;
        const qint64 idleMs = (Clock::instance().monotonicMicros() - watch->lastActivityMicros) / 1000;
        if (idleMs >= limitMs)
            watch->abort(ReplyWatch::AbortReason::Timeout);
        else
            armPhaseTimer(watch, limitMs - idleMs);
    });
}

bool headerNameIs(const QByteArray& name, const char* expected)
{
    return name.compare(expected, Qt::CaseInsensitive) == 0;
}

// A header value must stay one line: CR, LF or NUL would start a new header.
bool safeHeaderValue(QByteArrayView value)
{
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

// Form-data names follow the HTML rule: quote marks and line breaks are
// percent-encoded so a name cannot close its quotes or add header lines.
QByteArray formDataQuoted(const QString& text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    out += '"';
    return out;
}

std::unique_ptr<QHttpMultiPart> buildMultipart(const QList<HttpMultipartPart>& parts, const QUrl& url)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const HttpMultipartPart& part : parts) {
        QHttpPart httpPart;
        QByteArray disposition = "form-data; name=" + formDataQuoted(part.name);
        if (!part.fileName.isEmpty())
            disposition += "; filename=" + formDataQuoted(part.fileName);
        httpPart.setRawHeader("Content-Disposition", disposition);
        if (!part.contentType.isEmpty()) {
            const QByteArray contentType = part.contentType.toUtf8();
            if (!safeHeaderValue(contentType))
                throw TransportError(TransportErrorKind::Other, true,
                                     QStringLiteral("invalid content type for part %1").arg(part.name), 0, url);
            httpPart.setRawHeader("Content-Type", contentType);
        }
        if (!part.filePath.isEmpty()) {
            auto* file = new QFile(part.filePath, multipart.get());
            if (!file->open(QIODevice::ReadOnly))
                throw TransportError(TransportErrorKind::LocalFile, true,
                                     QStringLiteral("cannot read %1: %2").arg(part.filePath, file->errorString()), 0,
                                     url);
            httpPart.setBodyDevice(file);
        } else {
            httpPart.setBody(part.data);
        }
        multipart->append(httpPart);
    }
    return multipart;
}

QString originOf(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':')
        + QString::number(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

// Whether a failed reply still carries an HTTP answer (Qt flags 4xx and 5xx
// statuses as errors too).
bool isAnsweredStatus(QNetworkReply::NetworkError error, int status)
{
    if (status <= 0)
        return false;
    if (error == QNetworkReply::NoError)
        return true;
    const int code = int(error);
    // Content errors (201-299) and server errors (401-499) describe the status;
    // 302 is Qt's name for 400. Everything else is a failure of the exchange.
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == QNetworkReply::ProtocolInvalidOperationError;
}

TransportError transportErrorFor(const ReplyWatch& watch, QNetworkReply::NetworkError error, const QString& text,
                                 const QUrl& url)
{
    const bool notOut = !watch.requestOut;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return TransportError(TransportErrorKind::ConnectionRefused, true, text, error, url);
    case QNetworkReply::HostNotFoundError:
        return TransportError(TransportErrorKind::HostNotFound, true, text, error, url);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return TransportError(TransportErrorKind::NetworkUnreachable, notOut, text, error, url);
    case QNetworkReply::TimeoutError:
        return TransportError(TransportErrorKind::Timeout, notOut, text, error, url);
    case QNetworkReply::OperationCanceledError:
        if (watch.abortReason == ReplyWatch::AbortReason::Timeout)
            return TransportError(TransportErrorKind::Timeout, notOut, QStringLiteral("request timed out"), error, url);
        return TransportError(TransportErrorKind::Cancelled, notOut, text, error, url);
    case QNetworkReply::SslHandshakeFailedError:
        return TransportError(TransportErrorKind::Tls, notOut, text, error, url);
    case QNetworkReply::RemoteHostClosedError:
        return TransportError(TransportErrorKind::RemoteClosed, false, text, error, url);
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return TransportError(TransportErrorKind::TooManyRedirects, false, text, error, url);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return TransportError(TransportErrorKind::Proxy, true, text, error, url);
    default:
        break;
    }
    const int code = int(error);
    if (code >= 101 && code <= 199)
        return TransportError(TransportErrorKind::Proxy, notOut, text, error, url);
    if (code >= 301 && code <= 399)
        return TransportError(TransportErrorKind::Protocol, false, text, error, url);
    return TransportError(TransportErrorKind::Other, false, text, error, url);
}

struct BoundedBody
{
    QByteArray body;
    bool truncated = false;
};

struct Hop
{
    QUrl url;
    QByteArray method;
    bool withBody = true;
    bool sameOrigin = true; // still on the origin the caller asked for
};

QNetworkRequest buildNetworkRequest(const HttpRequest& request, const Hop& hop)
{
    QNetworkRequest networkRequest(hop.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QByteArray ownUserAgent;
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        if (headerNameIs(name, "User-Agent")) {
            ownUserAgent = value;
            continue;
        }
        // A caller's own credentials never follow a redirect to another origin.
        if (!hop.sameOrigin && (headerNameIs(name, "Authorization") || headerNameIs(name, "Cookie")))
            continue;
        if (!hop.withBody && (headerNameIs(name, "Content-Type") || headerNameIs(name, "Content-Length")))
            continue;
        if (!safeHeaderValue(name) || !safeHeaderValue(value))
            continue;
        if (headerNameIs(name, "Content-Type"))
            hasContentType = true;
        networkRequest.setRawHeader(name, value);
    }
    QByteArray userAgent = HttpTransport::userAgent().toUtf8();
    if (!ownUserAgent.isEmpty())
        userAgent = userAgent.isEmpty() ? ownUserAgent : userAgent + ' ' + ownUserAgent;
    if (!userAgent.isEmpty() && safeHeaderValue(userAgent))
        networkRequest.setRawHeader("User-Agent", userAgent);
    if (hop.withBody && request.multipart.isEmpty() && (!request.body.isEmpty() || !request.bodyFilePath.isEmpty())
        && !hasContentType)
        networkRequest.setRawHeader("Content-Type", "application/octet-stream");

    if (!request.bearerToken.isEmpty() && hop.sameOrigin && HttpTransport::bearerAllowedFor(hop.url)) {
        const QByteArray token = request.bearerToken.toUtf8();
        if (safeHeaderValue(token))
            networkRequest.setRawHeader("Authorization", "Bearer " + token);
    }
    return networkRequest;
}

[[nodiscard]] QCoro::Task<HttpResponse> sendHop(const HttpRequest& request, Hop hop, std::shared_ptr<ReplyWatch> watch)
{
    QNetworkRequest networkRequest = buildNetworkRequest(request, hop);
    QNetworkAccessManager* manager = threadNetworkManager();

    QNetworkReply* rawReply = nullptr;
    if (hop.withBody && !request.multipart.isEmpty()) {
        std::unique_ptr<QHttpMultiPart> multipart = buildMultipart(request.multipart, hop.url);
        rawReply = manager->sendCustomRequest(networkRequest, hop.method, multipart.get());
        multipart.release()->setParent(rawReply);
    } else if (hop.withBody && !request.bodyFilePath.isEmpty()) {
        auto file = std::make_unique<QFile>(request.bodyFilePath);
        if (!file->open(QIODevice::ReadOnly))
            throw TransportError(TransportErrorKind::LocalFile, true,
                                 QStringLiteral("cannot read %1: %2").arg(request.bodyFilePath, file->errorString()), 0,
                                 hop.url);
        rawReply = manager->sendCustomRequest(networkRequest, hop.method, file.get());
        file.release()->setParent(rawReply);
    } else if (hop.withBody && !request.body.isEmpty()) {
        rawReply = manager->sendCustomRequest(networkRequest, hop.method, request.body);
    } else {
        rawReply = manager->sendCustomRequest(networkRequest, hop.method);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(rawReply, [](QNetworkReply* r) { r->deleteLater(); });

    watch->reply = rawReply;
    watch->awaitOut();
    watch->activity(false);

    const auto progress = request.onUploadProgress;
    QObject::connect(rawReply, &QNetworkReply::uploadProgress, rawReply, [watch, progress](qint64 sent, qint64 total) {
        watch->activity(sent > 0);
        if (progress && total > 0)
            progress(sent, total);
    });
    QObject::connect(rawReply, &QNetworkReply::requestSent, rawReply, [watch] { watch->activity(true); });
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, rawReply, [watch] { watch->activity(true); });
    QObject::connect(rawReply, &QNetworkReply::downloadProgress, rawReply, [watch] { watch->activity(true); });
    QObject::connect(rawReply, &QNetworkReply::readyRead, rawReply, [watch] { watch->activity(true); });
    // A bounded body is taken as it comes; past the bound the rest is never read.
    auto bounded = std::make_shared<BoundedBody>();
    if (request.maxBodyBytes > 0) {
        const qint64 limit = request.maxBodyBytes;
        QObject::connect(rawReply, &QNetworkReply::readyRead, rawReply, [bounded, limit, rawReply] {
            if (bounded->truncated)
                return;
            bounded->body += rawReply->read(limit + 1 - bounded->body.size());
            if (bounded->body.size() > limit) {
                bounded->body.truncate(limit);
                bounded->truncated = true;
                rawReply->abort();
            }
        });
    }
    armPhaseTimer(watch, watch->connectTimeoutMs);

    // Once, however often the reply says it finished: a second queued
    // "finished" must not reach an awaiter that is already gone.
    Completer<void> finished;
    QObject::connect(
        rawReply, &QNetworkReply::finished, rawReply, [finished]() mutable { finished.complete(); },
        Qt::QueuedConnection);
    co_await finished.task();
    watch->phaseTimer.cancel();
    watch->settleOut();

    const QNetworkReply::NetworkError error = rawReply->error();
    const int status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (bounded->truncated && status > 0 && watch->abortReason == ReplyWatch::AbortReason::None) {
        HttpResponse response;
        response.status = status;
        response.headers = rawReply->rawHeaderPairs();
        response.body = std::move(bounded->body);
        response.bodyTruncated = true;
        response.url = hop.url;
        co_return response;
    }
    // Once an abort was asked for, it is the outcome, even when the reply
    // ended on its own before the queued abort reached it.
    if (watch->abortReason != ReplyWatch::AbortReason::None)
        throw transportErrorFor(*watch, QNetworkReply::OperationCanceledError,
                                error == QNetworkReply::OperationCanceledError ? rawReply->errorString()
                                                                               : QStringLiteral("Operation canceled"),
                                hop.url);
    if (!isAnsweredStatus(error, status))
        throw transportErrorFor(*watch, error == QNetworkReply::NoError ? QNetworkReply::OperationCanceledError : error,
                                rawReply->errorString(), hop.url);

    HttpResponse response;
    response.status = status;
    response.headers = rawReply->rawHeaderPairs();
    response.body = bounded->body + rawReply->readAll();
    if (request.maxBodyBytes > 0 && response.body.size() > request.maxBodyBytes) {
        response.body.truncate(request.maxBodyBytes);
        response.bodyTruncated = true;
    }
    response.url = hop.url;
    co_return response;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Releases the cancellation callback however send() ends.
struct CancelRegistration
{
    CancellationToken token;
    quint64 id = 0;
    ~CancelRegistration()
    {
        if (id)
            token.removeCallback(id);
    }
};

} // namespace http_transport_detail

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request)
{
    namespace detail = http_transport_detail;
    const detail::InFlight inFlight(request);
    if (request.cancellation.isCancelled())
        throw TransportError(TransportErrorKind::Cancelled, true, QStringLiteral("cancelled before sending"), 0,
                             request.url);

    auto watch = std::make_shared<detail::ReplyWatch>();
    watch->connectTimeoutMs = std::max<qint64>(1, request.connectTimeoutMs);
    watch->receiveTimeoutMs = std::max<qint64>(1, request.receiveTimeoutMs);
    if (request.timeoutMs > 0) {
        std::weak_ptr<detail::ReplyWatch> weak = watch;
        watch->deadlineTimer = Scheduler::instance().singleShot(request.timeoutMs, [weak] {
            if (const auto watch = weak.lock())
                watch->abort(detail::ReplyWatch::AbortReason::Timeout);
        });
    }
    detail::CancelRegistration registration{request.cancellation, 0};
    {
        std::weak_ptr<detail::ReplyWatch> weak = watch;
        registration.id = request.cancellation.onCancel([weak] {
            const auto watch = weak.lock();
            if (!watch || !watch->reply)
                return;
            // Abort on the reply's own thread, whichever thread cancels.
            QMetaObject::invokeMethod(watch->reply.data(), [weak] {
                if (const auto watch = weak.lock())
                    watch->abort(detail::ReplyWatch::AbortReason::Cancelled);
            });
        });
    }

    detail::Hop hop{request.url, request.method.isEmpty() ? QByteArray("GET") : request.method.toUpper(), true, true};
    const QString origin = detail::originOf(request.url);
    for (int redirects = 0;; ++redirects) {
        if (request.publicHostsOnly && !isTrustedOrigin(hop.url))
            co_await checkPublicHost(hop.url);
        if (request.cancellation.isCancelled())
            throw TransportError(TransportErrorKind::Cancelled, true, QStringLiteral("cancelled"), 0, hop.url);
        if (watch->abortReason == detail::ReplyWatch::AbortReason::Timeout)
            throw TransportError(TransportErrorKind::Timeout, true, QStringLiteral("request timed out"), 0, hop.url);

        HttpResponse response = co_await detail::sendHop(request, hop, watch);

        const QByteArray location = response.header("Location");
        if (request.followRedirects && detail::isRedirectStatus(response.status) && !location.isEmpty()) {
            const QUrl next = hop.url.resolved(QUrl::fromEncoded(location));
            const QString scheme = next.scheme().toLower();
            const bool downgrade = hop.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                && scheme == QLatin1String("http");
            // Not followed: other schemes and https-to-http; the caller gets the 3xx.
            if (next.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !downgrade) {
                if (redirects >= request.maxRedirects)
                    throw TransportError(TransportErrorKind::TooManyRedirects, false,
                                         QStringLiteral("more than %1 redirects").arg(request.maxRedirects), 0, next);
                if (response.status == 303
                    || ((response.status == 301 || response.status == 302) && hop.method == "POST")) {
                    if (hop.method != "HEAD")
                        hop.method = "GET";
                    hop.withBody = false;
                }
                // Once off the origin, credentials stay off for the rest of the chain.
                hop.sameOrigin = hop.sameOrigin && detail::originOf(next) == origin;
                hop.url = next;
                continue;
            }
        }

        watch->stopTimers();
        if (response.status == 426)
            Q_EMIT notifier().upgradeRequired(response.url);
        co_return response;
    }
}

QStringList HttpTransport::requestsInFlightNames()
{
    http_transport_detail::InFlightRegistry& registry = http_transport_detail::inFlightRegistry();
    const std::lock_guard<std::mutex> guard(registry.lock);
    QStringList names(registry.byId.cbegin(), registry.byId.cend());
    names.sort();
    return names;
}

int HttpTransport::requestsInFlightCarrying(const QString& token)
{
    http_transport_detail::InFlightRegistry& registry = http_transport_detail::inFlightRegistry();
    const std::lock_guard<std::mutex> guard(registry.lock);
    int count = 0;
    for (const QString& carried : std::as_const(registry.tokenById))
        count += carried == token ? 1 : 0;
    return count;
}

int HttpTransport::requestsInFlight()
{
    return http_transport_detail::requestsInFlightCounter().load();
}

int HttpTransport::requestsNotYetOut()
{
    return http_transport_detail::inFlightRegistry().notYetOut.load();
}

HttpTransport& HttpTransport::instance()
{
    if (http_transport_detail::transportOverride)
        return *http_transport_detail::transportOverride;
    static HttpTransport process;
    return process;
}

void HttpTransport::setInstanceForTesting(HttpTransport* transport)
{
    http_transport_detail::transportOverride = transport;
}

void HttpTransport::setUserAgent(const QString& prefix)
{
    auto& settings = http_transport_detail::transportSettings();
    QWriteLocker lock(&settings.lock);
    settings.userAgent = prefix;
}

QString HttpTransport::userAgent()
{
    auto& settings = http_transport_detail::transportSettings();
    QReadLocker lock(&settings.lock);
    return settings.userAgent;
}

void HttpTransport::setTrustedHosts(const QStringList& hosts)
{
    QSet<QString> origins;
    QSet<QString> bareHosts;
    for (const QString& entry : hosts) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (const QHostAddress address(trimmed); !address.isNull()) {
            bareHosts.insert(address.toString().toLower()); // a bare address, "::1" included
        } else if (trimmed.contains(QLatin1String("://"))) {
            const QUrl url(trimmed);
            if (!url.host().isEmpty())
                origins.insert(http_transport_detail::bearerOriginOf(url));
        } else if (const QString host = QUrl(QStringLiteral("//") + trimmed).host(); !host.isEmpty()) {
            bareHosts.insert(host.toLower());
        }
    }
    auto& settings = http_transport_detail::transportSettings();
    QWriteLocker lock(&settings.lock);
    settings.bearerOrigins = std::move(origins);
    settings.bearerHosts = std::move(bareHosts);
}

bool HttpTransport::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool HttpTransport::isNonPublicHost(const QString& host)
{
    return net_hosts::isNonPublicHost(host);
}

bool HttpTransport::isNonPublicAddress(const QHostAddress& address)
{
    return net_hosts::isNonPublicAddress(address);
}

void HttpTransport::setHostResolverForTesting(HostResolver resolver)
{
    auto& settings = http_transport_detail::transportSettings();
    QWriteLocker lock(&settings.lock);
    settings.resolver = std::move(resolver);
}

QCoro::Task<void> HttpTransport::checkPublicHost(QUrl url)
{
    const QString name = net_hosts::bareHost(url.host());
    if (isNonPublicHost(name))
        throw TransportError(TransportErrorKind::Other, true, QStringLiteral("refused: not a public host"), 0, url);
    if (!QHostAddress(name).isNull())
        co_return;
    HostResolver resolver;
    {
        auto& settings = http_transport_detail::transportSettings();
        QReadLocker lock(&settings.lock);
        resolver = settings.resolver;
    }
    QList<QHostAddress> addresses;
    if (resolver)
        addresses = co_await resolver(name);
    else
        addresses = co_await http_transport_detail::systemHostAddresses(name);
    if (addresses.isEmpty())
        throw TransportError(TransportErrorKind::Other, true, QStringLiteral("refused: the host name did not resolve"),
                             0, url);
    // One private answer is enough: the connection may take any of them.
    if (std::any_of(addresses.cbegin(), addresses.cend(), [](const QHostAddress& a) { return isNonPublicAddress(a); }))
        throw TransportError(TransportErrorKind::Other, true, QStringLiteral("refused: not a public host"), 0, url);
}

bool HttpTransport::isTrustedOrigin(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    const QString origin = http_transport_detail::bearerOriginOf(url);
    auto& settings = http_transport_detail::transportSettings();
    QReadLocker lock(&settings.lock);
    // A backend named by its URL is trusted on its own scheme and port only: any other
    // port of the same machine is someone else's service. A bare host names every port.
    return settings.bearerOrigins.contains(origin) || settings.bearerHosts.contains(host);
}

bool HttpTransport::bearerAllowedFor(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    {
        // A backend named by its URL gets the bearer on its own scheme and port only.
        auto& settings = http_transport_detail::transportSettings();
        QReadLocker lock(&settings.lock);
        if (!settings.bearerOrigins.contains(http_transport_detail::bearerOriginOf(url))
            && !settings.bearerHosts.contains(host))
            return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(host);
}

HttpTransportNotifier& HttpTransport::notifier()
{
    static HttpTransportNotifier* notifier = [] {
        auto* created = new HttpTransportNotifier();
        // Receivers on the main thread get the news in their own thread.
        if (QCoreApplication::instance() && created->thread() != QCoreApplication::instance()->thread())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return *notifier;
}

} // namespace tolvik
