#include "services/auth/token_refresh.h"

#include "core/config/app_constants.h"
#include "services/analytics/analytics.h"
#include "services/auth/hosted_auth_client.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <QPointer>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace tolvik {

namespace {

int tokenRefreshDefaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}

// The error's type as a person reads it ("std::runtime_error").
QString tokenRefreshTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return QString::fromLatin1(status == 0 && readable ? readable.get() : type.name());
}

void tokenRefreshReport(const QString& reason, const QString& errorType)
{
    Json properties = Json::object();
    properties["reason"] = reason;
    if (!errorType.isEmpty())
        properties["error_type"] = errorType;
    properties["platform"] = "Linux";
    Analytics::instance().capture(QStringLiteral("auth_refresh_failed"), properties);
}

void tokenRefreshReportFailure(const std::exception& error)
{
    const QString type = tokenRefreshTypeName(typeid(error));
    tokenRefreshReport(QStringLiteral("refresh_exception"), type);
    Analytics::instance().captureExceptionEvent(type, QString::fromUtf8(error.what()),
                                                Json{{"auth_context", "refresh_session"}, {"platform", "Linux"}});
}

[[nodiscard]] QCoro::Task<std::optional<AuthResponse>> tokenRefreshRun(QPointer<HostedAuthClient> client)
{
    try {
        if (!client)
            throw std::runtime_error("no sign-in client");
        AuthResponse answer = co_await client->refreshSession();
        if (!answer.session) {
            tokenRefreshReport(QStringLiteral("refresh_returned_no_session"), {});
        }
        co_return answer;
    } catch (const std::exception& error) {
        // A refresh whose sign-in ended meanwhile did not fail: there is no one left to tell.
        if (client)
            tokenRefreshReportFailure(error);
    }
    co_return std::nullopt;
}

} // namespace

QUrl authBackendUrl()
{
    return QUrl(AppConstants::backendUrl());
}

bool isBackendUri(const QUrl& url)
{
    const QUrl backend = authBackendUrl();
    if (!backend.isValid() || backend.host().isEmpty() || !url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != backend.scheme().toLower())
        return false;
    if (url.host().compare(backend.host(), Qt::CaseInsensitive) != 0)
        return false;
    return url.port(tokenRefreshDefaultPort(scheme)) == backend.port(tokenRefreshDefaultPort(scheme));
}

QCoro::Task<std::optional<AuthResponse>> refreshSessionSingleFlight(HostedAuthClient& client)
{
    return client.refreshFlight().run([guarded = QPointer<HostedAuthClient>(&client)] { return tokenRefreshRun(guarded); });
}

QCoro::Task<std::optional<QString>> getValidAccessToken(HostedAuthClient& client)
{
    const std::optional<AuthSession> session = client.currentSession();
    if (!session)
        co_return std::nullopt;
    if (!session->expiresAt)
        co_return session->accessToken;
    const qint64 expiresAtMicros = *session->expiresAt * 1000000;
    if (Clock::instance().now().micros() < expiresAtMicros - 60 * 1000000LL)
        co_return session->accessToken;
    const std::optional<AuthResponse> answer = co_await refreshSessionSingleFlight(client);
    if (answer && answer->session && !answer->session->accessToken.isEmpty())
        co_return answer->session->accessToken;
    if (Clock::instance().now().micros() < expiresAtMicros)
        co_return session->accessToken;
    co_return std::nullopt;
}

} // namespace tolvik
