#include "providers/session/account_snapshot_cache.h"

#include "database/wallet/currency_cache_helper.h"
#include "providers/session/account_session_provider.h"

namespace tolvik {

const Computed<SnapshotCache*> walletCacheProvider{
    "walletCacheProvider", [](Watch& watch) -> SnapshotCache* {
        AccountSession* session = watch.watch(accountSessionProvider);
        return session ? &CurrencyCacheHelper::of(*session) : nullptr;
    }};

} // namespace tolvik
