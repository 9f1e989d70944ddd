#pragma once

#include "services/session/account_session.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

class StateContainer;
class TerminalScreenCache;
class TerminalSessionPool;

// The terminal sessions one signed-in account keeps: its pool of live sessions and the cache of
// their last screens. Made over its session at first use (which warms the cache for the user) and
// destroyed with it; sign-out clears the cache (TerminalScreenCacheClear, awaited) and closes
// every session (TerminalSessionPoolInvalidate).
class AccountTerminals final : public SessionPart
{
public:
    explicit AccountTerminals(AccountSession& session);
    ~AccountTerminals() override;
    AccountTerminals(const AccountTerminals&) = delete;
    AccountTerminals& operator=(const AccountTerminals&) = delete;

    TerminalScreenCache& screens();
    TerminalSessionPool& pool();

private:
    std::unique_ptr<TerminalScreenCache> _screens;
    std::unique_ptr<TerminalSessionPool> _pool;
    std::vector<std::function<void()>> _removers;
    QMetaObject::Connection _stateConnection;
};

// The session's terminals, made on the first call.
AccountTerminals& accountTerminalsOf(AccountSession& session);
// The window's account's pool of terminal sessions; nullptr while signed out.
TerminalSessionPool* terminalSessionPoolOf(StateContainer& container);

} // namespace tolvik
