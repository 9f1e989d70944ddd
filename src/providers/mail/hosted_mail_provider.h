#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <memory>

namespace tolvik {

class HostedMailService;

// The window's account's hosted mail client; while signed out one whose calls send nothing.
// Shared, so a call in flight keeps it after the view that asked has gone.
extern const Provider<ValueNotifier<std::shared_ptr<HostedMailService>>> hostedMailServiceProvider;

} // namespace tolvik
