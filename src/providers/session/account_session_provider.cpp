#include "providers/session/account_session_provider.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"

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

} // namespace tolvik
