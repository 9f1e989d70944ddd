#pragma once

#include "providers/state/state_notifier.h"

#include <utility>

namespace tolvik {

// A window's set of hook functions that a later feature installs (a struct of
// std::function members, empty until then). The state counts installs.
template<typename Hooks>
class HooksHolder final : public StateNotifier<int>
{
public:
    HooksHolder() : StateNotifier(0) {}

    Hooks& hooks() { return _hooks; }
    void install(Hooks hooks)
    {
        _hooks = std::move(hooks);
        setState(state() + 1);
    }

private:
    Hooks _hooks;
};

} // namespace tolvik
