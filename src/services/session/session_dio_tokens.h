#pragma once

#include "services/auth_http/dio_client.h"

namespace tolvik {

struct SessionCredentials;

// A signed client's tokens from the session's credentials: they answer only for the session's own
// user, so a client made for one account never sends as the next one.
DioTokens sessionDioTokens(const SessionCredentials& credentials);

} // namespace tolvik
