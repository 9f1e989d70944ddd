// The account's small cache databases: made with its session, gone with it. Their files keep
// today's names in the process's databases folder, read by one account at a time.

#include "database/companion/companion_cache_helper.h"
#include "database/sharing/share_cache_helper.h"
#include "database/wallet/currency_cache_helper.h"
#include "services/session/session_service.h"

namespace tolvik {

CurrencyCacheHelper& CurrencyCacheHelper::of(AccountSession& session)
{
    return sessionService<CurrencyCacheHelper>(session, [](AccountSession&) { return std::make_unique<CurrencyCacheHelper>(); });
}

ShareCacheHelper& ShareCacheHelper::of(AccountSession& session)
{
    return sessionService<ShareCacheHelper>(session, [](AccountSession&) { return std::make_unique<ShareCacheHelper>(); });
}

CompanionCacheHelper& CompanionCacheHelper::of(AccountSession& session)
{
    return sessionService<CompanionCacheHelper>(session,
                                                [](AccountSession&) { return std::make_unique<CompanionCacheHelper>(); });
}

} // namespace tolvik
