#include "providers/auth/account_deletion.h"

#include "core/config/app_constants.h"
#include "providers/auth/auth_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth/supabase_auth_service.h"
#include "services/session/account_session.h"
#include "services/auth/auth_session.h"
#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"

#include <QPointer>

#include <exception>

namespace tolvik {

namespace {

HttpRequest accountDeletionHttpRequest(const QString& accessToken)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = QUrl(AppConstants::backendUrl() + QStringLiteral("/api/v1/users/me"));
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.bearerToken = accessToken;
    return request;
}

AccountDeletionOutcome accountDeletionFailure(const QString& why)
{
    return AccountDeletionOutcome{AccountDeletionOutcome::Kind::failed,
                                  QStringLiteral("Error deleting account: ") + why, false};
}

} // namespace

AccountDeletionNotifier::AccountDeletionNotifier(HttpTransport& transport) : StateNotifier<bool>(false), _transport(transport)
{
}

QCoro::Task<AccountDeletionOutcome> AccountDeletionNotifier::deleteAccount(AccountDeletionRequest request)
{
    if (state())
        co_return accountDeletionFailure(QStringLiteral("A deletion is already under way."));
    const std::optional<AuthSession> session = request.currentSignIn ? request.currentSignIn() : std::nullopt;
    if (!session || session->accessToken.isEmpty())
        co_return accountDeletionFailure(QStringLiteral("No authentication token available."));
    const QString userId = session->user ? session->user->id : QString();
    QPointer<AccountDeletionNotifier> self(this);
    setState(true);
    AccountDeletionOutcome outcome;
    try {
        const HttpResponse response = co_await _transport.send(accountDeletionHttpRequest(session->accessToken));
        // Any success status means the account is gone (204 as much as 200).
        if (response.isSuccess()) {
            const bool cleaned = co_await clearDeletedAccount(userId, request.signOut, request.stores);
            outcome = AccountDeletionOutcome{AccountDeletionOutcome::Kind::deleted, QString(), !cleaned};
        } else {
            outcome = AccountDeletionOutcome{AccountDeletionOutcome::Kind::refused, refusalMessage(response.body), false};
        }
    } catch (const std::exception& error) {
        outcome = accountDeletionFailure(QString::fromUtf8(error.what()));
    }
    if (self)
        self->setState(false);
    co_return outcome;
}

QString AccountDeletionNotifier::refusalMessage(const QByteArray& body)
{
    const QString fallback = QStringLiteral("Failed to delete account");
    const Json parsed = Json::parse(body.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return fallback;
    const auto detail = parsed.find("detail");
    const Json* message = nullptr;
    if (detail != parsed.end() && !detail->is_null())
        message = &*detail;
    else if (const auto other = parsed.find("message"); other != parsed.end())
        message = &*other;
    if (!message || !message->is_string() || message->get_ref<const std::string&>().empty())
        return fallback;
    return QString::fromStdString(message->get_ref<const std::string&>());
}

const Provider<AccountDeletionNotifier> accountDeletionProvider{"accountDeletionProvider", [](StateContainer&) {
    return std::make_unique<AccountDeletionNotifier>(HttpTransport::instance());
}};

std::function<std::optional<AuthSession>()> windowCurrentSignIn(StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    return [container]() -> std::optional<AuthSession> {
        if (!container)
            return std::nullopt;
        const std::shared_ptr<SupabaseAuthService> service = container->read(supabaseAuthServiceProvider).state();
        return service ? service->currentSession() : std::nullopt;
    };
}

DeletedAccountStores windowDeletedAccountStores(StateContainer& state, DeletedAccountStores given)
{
    if (AccountSession* session = sessionOf(state)) {
        if (!given.chatDatabase)
            given.chatDatabase = &session->chatDatabase();
        if (!given.outbox)
            given.outbox = &session->outbox();
    }
    return given;
}

} // namespace tolvik
