#pragma once

#include "providers/state/computed.h"

namespace tolvik {

class SnapshotCache;

// The account's per-user snapshot cache (the wallet's database, where the wallet, the scheduling
// and the tool pages keep their last snapshots); none while signed out.
extern const Computed<SnapshotCache*> walletCacheProvider;

} // namespace tolvik
