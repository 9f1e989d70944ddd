#pragma once

#include <qcoro/qcorotask.h>

namespace tolvik {

class StateContainer;

// Empties the window's account's chat cache so the next start syncs it again from the server (its
// sync marks, receipts and migration markers go too). NotSignedInException signed out; a database
// failure is passed on before anything else changes.
[[nodiscard]] QCoro::Task<void> resetWindowChatCache(StateContainer& state);

} // namespace tolvik
