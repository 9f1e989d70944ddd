#pragma once

#include <functional>

namespace tolvik {

class AccountSession;

// Gives the root view's call hand-offs the signed-in account's orphan sweep and the release of a
// left call's leftovers (each a no-op while nobody is signed in). Ports already installed stay.
void installCallEnginePorts(std::function<AccountSession*()> session);

} // namespace tolvik
