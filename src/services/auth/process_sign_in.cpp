#include "services/auth/process_sign_in.h"

#include "services/auth/auth_state.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/token_refresh.h"

#include <QPointer>

namespace tolvik {
namespace process_sign_in_detail {

struct ProcessSignInShown
{
    QPointer<HostedAuthClient> client;
    quint64 showing = 0;
};

struct ProcessTokensShown
{
    std::function<std::optional<QString>()> tokens;
    quint64 showing = 0;
};

// Weak: whoever holds the answer of a show keeps it shown; nothing keeps it here. A test may show a
// client and a token source at once: the later shown answers currentToken(), and hiding one leaves
// the other shown.
struct ProcessShownSlots
{
    std::weak_ptr<ProcessSignInShown> client;
    std::weak_ptr<ProcessTokensShown> tokens;
    quint64 showings = 0;
};

ProcessShownSlots& processShownSlots()
{
    static ProcessShownSlots shownSlots;
    return shownSlots;
}

std::weak_ptr<ProcessSignInShown>& processSignInSlot()
{
    return processShownSlots().client;
}

std::weak_ptr<ProcessTokensShown>& processTokensSlot()
{
    return processShownSlots().tokens;
}

HostedAuthClient* processSignInClient()
{
    const std::shared_ptr<ProcessSignInShown> shown = processSignInSlot().lock();
    return shown ? shown->client.data() : nullptr;
}

} // namespace process_sign_in_detail

namespace process_sign_in {

bool ready()
{
    return process_sign_in_detail::processSignInClient() != nullptr;
}

std::optional<AuthSession> session()
{
    const HostedAuthClient* client = process_sign_in_detail::processSignInClient();
    return client ? client->currentSession() : std::nullopt;
}

std::optional<QString> userId()
{
    const std::optional<AuthSession> current = session();
    if (!current || !current->user || current->user->id.isEmpty())
        return std::nullopt;
    return current->user->id;
}

std::optional<QString> currentToken()
{
    const std::shared_ptr<process_sign_in_detail::ProcessTokensShown> shown =
        process_sign_in_detail::processTokensSlot().lock();
    const std::shared_ptr<process_sign_in_detail::ProcessSignInShown> client =
        process_sign_in_detail::processSignInSlot().lock();
    if (shown && (!client || !client->client || shown->showing > client->showing)) {
        std::optional<QString> token = shown->tokens();
        if (!token || token->isEmpty())
            return std::nullopt;
        return token;
    }
    const std::optional<AuthSession> current = session();
    if (!current || current->accessToken.isEmpty())
        return std::nullopt;
    return current->accessToken;
}

QCoro::Task<std::optional<QString>> freshToken()
{
    const QPointer<HostedAuthClient> client = process_sign_in_detail::processSignInClient();
    if (!client)
        co_return std::nullopt;
    co_return co_await getValidAccessToken(*client);
}

QCoro::Task<std::optional<AuthResponse>> refresh()
{
    const QPointer<HostedAuthClient> client = process_sign_in_detail::processSignInClient();
    if (!client)
        co_return std::nullopt;
    co_return co_await refreshSessionSingleFlight(*client);
}

void listen(QObject* context, std::function<void(const std::optional<QString>& userId)> listener)
{
    HostedAuthClient* client = process_sign_in_detail::processSignInClient();
    if (!client)
        return;
    listener(userId());
    client->listen(context, [listener = std::move(listener)](const AuthState& state) {
        const std::optional<AuthSession>& session = state.session;
        listener(session && session->user && !session->user->id.isEmpty() ? std::optional<QString>(session->user->id)
                                                                           : std::nullopt);
    });
}

std::shared_ptr<void> show(HostedAuthClient& client)
{
    auto shown = std::make_shared<process_sign_in_detail::ProcessSignInShown>();
    shown->client = &client;
    shown->showing = ++process_sign_in_detail::processShownSlots().showings;
    process_sign_in_detail::processSignInSlot() = shown;
    return shown;
}

std::function<std::optional<QString>()> tokenSource()
{
    return [] { return currentToken(); };
}

std::shared_ptr<void> showTokenSource(std::function<std::optional<QString>()> tokens)
{
    auto shown = std::make_shared<process_sign_in_detail::ProcessTokensShown>();
    shown->tokens = std::move(tokens);
    shown->showing = ++process_sign_in_detail::processShownSlots().showings;
    process_sign_in_detail::processTokensSlot() = shown;
    return shown;
}

} // namespace process_sign_in

} // namespace tolvik
