#include "services/notifications/background_session.h"

#include "core/config/app_constants.h"
#include "services/auth/hosted_auth_client.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

namespace tolvik {
namespace background_session_detail {

const QLoggingCategory& backgroundLog()
{
    return logCategory("notifications.background");
}

} // namespace background_session_detail

QString backgroundBackendUrl(Preferences* prefs)
{
    try {
        Preferences& store = prefs ? *prefs : Preferences::instance();
        const std::optional<QString> stored = store.getString(QStringLiteral("brisko_backend_url"));
        if (stored && !stored->isEmpty())
            return *stored;
    } catch (...) {
        logCaughtFailure(background_session_detail::backgroundLog(), "reading the backend address mirror");
    }
    return AppConstants::backendUrl();
}

QCoro::Task<std::optional<QString>> backgroundAccessToken(BackgroundSignIn signIn)
{
    try {
        std::optional<AuthSession> session = signIn.session ? signIn.session() : std::nullopt;
        if (!session)
            co_return std::nullopt;
        const qint64 nowSeconds = Clock::instance().now().micros() / 1'000'000;
        if (session->expiresAt && *session->expiresAt <= nowSeconds && signIn.refresh) {
            try {
                const std::optional<AuthResponse> refreshed = co_await withTimeout(signIn.refresh(), 5000);
                if (refreshed && refreshed->session)
                    session = refreshed->session;
            } catch (...) {
                logCaughtFailure(background_session_detail::backgroundLog(), "refreshing the stored session");
            }
        }
        if (session->accessToken.isEmpty())
            co_return std::nullopt;
        co_return session->accessToken;
    } catch (...) {
        logCaughtFailure(background_session_detail::backgroundLog(), "reading the stored session");
    }
    co_return std::nullopt;
}

} // namespace tolvik
