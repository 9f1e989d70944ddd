#include "providers/session/account_session_provider.h"

#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/auth_http/send_withheld_exception.h"

#include <QPointer>

namespace tolvik {

AccountSession* sessionOf(StateContainer& container)
{
    return container.read(accountSessionProvider).state();
}

AccountSession& requireSession(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    if (!session)
        throw NotSignedInException();
    return *session;
}

const Provider<ValueNotifier<WindowTokens>> sessionTokensProvider{
    "sessionTokensProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<WindowTokens>>(WindowTokens{[] { return std::optional<QString>(); }});
    }};

SessionTokenSource sessionTokensOf(StateContainer& container)
{
    if (AccountSession* session = sessionOf(container))
        return session->credentials().currentToken;
    return container.read(sessionTokensProvider).state().source;
}

SessionTokenSource windowTokensAtCall(StateContainer& container)
{
    QPointer<StateContainer> window(&container);
    return [window]() -> std::optional<QString> {
        if (!window)
            return std::nullopt;
        const SessionTokenSource tokens = sessionTokensOf(*window);
        return tokens ? tokens() : std::nullopt;
    };
}

} // namespace tolvik
