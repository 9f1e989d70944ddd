#include "providers/auth/post_login_steps.h"

#include "providers/auth/account_deletion.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth/auth_session.h"
#include "services/auth/onboarding_seed.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"
#include "services/sync/initial_sync_service.h"

#include <QPointer>

namespace tolvik {

std::function<std::optional<QString>()> windowAccessToken(StateContainer& state)
{
    std::function<std::optional<AuthSession>()> signIn = windowCurrentSignIn(state);
    return [signIn]() -> std::optional<QString> {
        const std::optional<AuthSession> session = signIn();
        return session ? std::optional<QString>(session->accessToken) : std::nullopt;
    };
}

QCoro::Task<void> seedNewAccount(QString backendUrl, QString accessToken)
{
    co_await ensureOnboardingSeeded(std::move(backendUrl), std::move(accessToken));
}

QCoro::Task<void> runInitialChatSync(StateContainer& state, QString userId,
                                     std::function<void(double fraction, const QString& status)> progress)
{
    // The first sync fills the signed-in account's own chat cache.
    AccountSession* session = sessionOf(state);
    if (!session)
        throw NotSignedInException();
    InitialSyncService sync(session->chat(), session->chatDatabase());
    co_await sync.syncAfterLogin(std::move(progress), std::move(userId));
}

} // namespace tolvik
