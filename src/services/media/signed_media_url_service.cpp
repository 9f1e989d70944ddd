#include "services/media/signed_media_url_service.h"

#include "core/auth/jwt_claims.h"
#include "core/config/app_constants.h"
#include "models/chat/media/chat_media_url.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QUrlQuery>

namespace tolvik {
namespace signed_media_url_detail {

void note(const QString& text)
{
    logInfo("chat.media_signing", text);
}

// Someone else's message never makes this device read one of its files.
std::optional<QString> handOut(const QString& result, bool sentBySignedInUser)
{
    if (!sentBySignedInUser && isLocalDeviceMediaPath(result))
        return std::nullopt;
    return result;
}

} // namespace signed_media_url_detail

SignedMediaUrlService::SignedMediaUrlService()
    : SignedMediaUrlService(Options{})
{
}

SignedMediaUrlService::SignedMediaUrlService(Options options)
    : _options(std::move(options))
{
    // None given: it signs as nobody (the session gives its account's).
    if (!_options.currentToken)
        _options.currentToken = [] { return std::optional<QString>(); };
}

void SignedMediaUrlService::clearForUser()
{
    _signed.clear();
    _refused.clear();
    _inFlight.clear();
}

bool SignedMediaUrlService::usableAsSigned(const QString& address)
{
    if (!address.contains(QLatin1String("/storage/v1/object/sign/")))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("token")))
        return false;
    const std::optional<Json> claims = readJwtClaims(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
    if (!claims)
        return false;
    const std::optional<double> expiry = JsonRead::number(*claims, "exp");
    if (!expiry)
        return false;
    const double renewAt = double(Clock::instance().now().seconds() + kRenewMarginSeconds);
    return renewAt < *expiry;
}

QCoro::Task<std::optional<QString>> SignedMediaUrlService::resolve(QString messageId, QString address,
                                                                    ResolveOptions options)
{
    namespace detail = signed_media_url_detail;
    const bool own = options.sentBySignedInUser;
    if (address.startsWith(QLatin1String("file://")))
        co_return detail::handOut(address, own);
    if (!options.confirmed)
        co_return detail::handOut(chatMediaUrl(address).value_or(address), own);

    const AliveGuard alive = _alive.guard();
    const QString signedUrl = co_await signedResult(messageId, address);
    if (signedUrl != address || !alive)
        co_return detail::handOut(signedUrl, own);
    // A refused id gets its address back exactly, a bare path not widened.
    if (_refused.contains(messageId))
        co_return detail::handOut(address, own);
    co_return detail::handOut(chatMediaUrl(address).value_or(address), own);
}

QCoro::Task<QString> SignedMediaUrlService::signedResult(QString messageId, QString address)
{
    const auto cached = _signed.constFind(messageId);
    if (cached != _signed.constEnd() && Clock::instance().now() < cached->expiresAt)
        co_return cached->url;
    if (usableAsSigned(address))
        co_return address;
    std::shared_ptr<Flight> flight = _inFlight.value(messageId);
    if (!flight) {
        flight = std::make_shared<Flight>();
        _inFlight.insert(messageId, flight);
    }
    co_return co_await startFlight(messageId, address, flight);
}

QCoro::Task<QString> SignedMediaUrlService::startFlight(QString messageId, QString address,
                                                        std::shared_ptr<Flight> flight)
{
    return flight->run([this, messageId, address, flight] { return signAndLand(messageId, address, flight); });
}

QCoro::Task<QString> SignedMediaUrlService::signAndLand(QString messageId, QString address,
                                                        std::shared_ptr<Flight> flight)
{
    const AliveGuard alive = _alive.guard();
    const QString result = co_await sign(messageId, address);
    // A flight forgotten by clearForUser may land after a newer one started.
    if (alive && _inFlight.value(messageId) == flight)
        _inFlight.remove(messageId);
    co_return result;
}

QCoro::Task<QString> SignedMediaUrlService::sign(QString messageId, QString address)
{
    std::optional<QString> token;
    try {
        token = _options.currentToken();
    } catch (const std::exception& error) {
        signed_media_url_detail::note(QStringLiteral("reading the access token failed: ") + QString::fromUtf8(error.what()));
    }
    if (!token || token->isEmpty())
        co_return address;

    const AliveGuard alive = _alive.guard();
    HttpResponse response;
    try {
        HttpRequest request;
        request.url = QUrl(AppConstants::backendUrl() + QStringLiteral("/api/v1/chat/media/")
                               + BackendJsonClient::pathPart(messageId) + QStringLiteral("/signed-url"),
                           QUrl::TolerantMode);
        request.bearerToken = *token;
        request.connectTimeoutMs = kSigningTimeoutMs;
        request.receiveTimeoutMs = kSigningTimeoutMs;
        request.timeoutMs = kSigningTimeoutMs;
        HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
        response = co_await transport.send(std::move(request));
    } catch (const std::exception& error) {
        signed_media_url_detail::note(QStringLiteral("signing failed for ") + messageId + QStringLiteral(": ")
                                      + QString::fromUtf8(error.what()));
        co_return address;
    }
    if (!alive)
        co_return address;

    if (response.status == 400 || response.status == 404)
        _refused.insert(messageId);
    if (response.status != 200)
        co_return address;
    _refused.remove(messageId);

    auto parsing = parseLargeJson(response.body);
    std::optional<Json> body = co_await std::move(parsing);
    const FreeLargeJsonOnPool freeBody(body, response.body.size());
    if (!alive || !body || !body->is_object())
        co_return address;
    const std::optional<QString> url = receivedMediaUrl(body->value("url", Json()));
    if (!url)
        co_return address;
    const std::optional<double> expiresIn = JsonRead::number(*body, "expires_in");
    const qint64 lifetime = expiresIn ? qint64(*expiresIn) - kRenewMarginSeconds : kDefaultLifetimeSeconds;
    _signed.insert(messageId, Entry{*url, Clock::instance().now().plusMicros(lifetime * 1000000)});
    co_return *url;
}

} // namespace tolvik
