#pragma once

#include "providers/connectors/library_import_calls.h"
#include "providers/session/account_session_provider.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/session/account_session.h"

namespace tolvik {

class StateContainer;

// An import card's live feeds and token, the window's account's unless the caller gave its own: the
// inbox router's progress events, the gateway's openings and the token its own service speaks with.
// Signed out the card hears neither and its calls go out as nobody's. Read when the card is made.
template <typename ImportOptions>
ImportOptions withAccountImportFeeds(StateContainer& state, ImportOptions options)
{
    if (AccountSession* session = sessionOf(state)) {
        if (!options.progress)
            options.progress = importProgressFeedOf(session->inboxRouter());
        if (!options.onConnect)
            options.onConnect = gatewayOpenings(session->gateway());
        if (!options.tokens)
            options.tokens = session->credentials().currentToken;
    }
    return options;
}

} // namespace tolvik
