#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <memory>

namespace tolvik {

// True while a pop-up (menu, dialog, sheet) is open inside the task shell;
// the main window hides its floating assistant controls meanwhile.
class NestedPopupOpenNotifier final : public StateNotifier<bool>
{
public:
    NestedPopupOpenNotifier() : StateNotifier(false) {}
    // Listeners hear only real changes.
    void set(bool open) { setState(open); }
};

inline const Provider<NestedPopupOpenNotifier> nestedPopupOpenProvider{
    "nestedPopupOpenProvider", [](StateContainer&) { return std::make_unique<NestedPopupOpenNotifier>(); }};

} // namespace tolvik
