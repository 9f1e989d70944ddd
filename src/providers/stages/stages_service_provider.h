#pragma once

namespace tolvik {

class AccountSession;
class StagesService;

// The account's StagesService: made on first use over the account's signed client and its
// UserKeyValueCache, and destroyed with the session. An account of nobody caches nothing.
StagesService& sessionStagesService(AccountSession& session);

} // namespace tolvik
