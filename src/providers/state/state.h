#pragma once

// The state layer in one include: holders, providers, containers, computed
// values, bindings and batching. Each header explains its part.
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/provider.h"
#include "providers/state/state_batch.h"
#include "providers/state/state_container.h"
#include "providers/state/state_error.h"
#include "providers/state/state_notifier.h"
