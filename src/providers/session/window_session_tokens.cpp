#include "providers/session/window_session_tokens.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

AccessTokenSource windowSessionTokens(StateContainer& window, AccountSession& session)
{
    return [guard = QPointer<StateContainer>(&window), held = &session]() -> std::optional<QString> {
        if (!guard || sessionOf(*guard) != held)
            return std::nullopt;
        return held->credentials().currentToken();
    };
}

} // namespace tolvik
