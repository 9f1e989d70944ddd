#pragma once

#include <memory>

namespace tolvik {

class AccountSession;
class DioService;

// The account's signed HTTP client: made on first use, one per session, speaking with the
// session's tokens (its sign-in's one refresh after a refusal). Shared, so a call still in flight
// when the session ends keeps it until it answers.
std::shared_ptr<DioService> sessionDio(AccountSession& session);

} // namespace tolvik
