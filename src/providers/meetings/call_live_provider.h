#pragma once

#include "providers/calls/call_live.h"
#include "providers/state/provider.h"

#include <QString>

namespace tolvik {

// The live state of a call by its canonical id, over the window's captions transport and capture
// client; it follows the captions preference. Gone when nobody follows it.
extern const FamilyProvider<CallLiveNotifier, QString> callLiveProvider;

} // namespace tolvik
