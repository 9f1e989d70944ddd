#pragma once

#include "services/backend/backend_json_client.h"

namespace tolvik {

class AccountSession;
class StateContainer;

// The access tokens of `session` read through the window at each call: none once the window is
// gone or shows another session, so a request still under way after a sign-out never reads the
// ended session's credentials.
AccessTokenSource windowSessionTokens(StateContainer& window, AccountSession& session);

} // namespace tolvik
