#include "providers/preferences/call_captions_shown.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"

namespace tolvik {

const Computed<bool> callCaptionsShownProvider{"callCaptionsShownProvider", [](Watch& w) {
    if (!w.watch(isCallCaptionsAvailableProvider))
        return false;
    const Json& values = w.watch(syncedPreferencesProvider).values;
    const auto found = values.find("calls.captions");
    return found == values.end() || !found->is_boolean() || found->get<bool>();
}};

} // namespace tolvik
