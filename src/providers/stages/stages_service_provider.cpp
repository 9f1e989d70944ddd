#include "providers/stages/stages_service_provider.h"

#include "database/cache/user_key_value_cache.h"
#include "providers/session/account_session_provider.h"
#include "providers/session/session_dio.h"
#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/session/account_session.h"
#include "services/session/session_service.h"
#include "services/stages/stages_service.h"
#include "services/tasks/offline_task_sync_service.h"

namespace tolvik {

StagesService& sessionStagesService(AccountSession& session)
{
    // The snapshots first: they are destroyed after the service that writes them.
    UserKeyValueCache* cache = session.userId().isEmpty() ? nullptr : &UserKeyValueCache::of(session);
    return sessionService<StagesService>(session, [cache](AccountSession& owner) {
        auto made = std::make_unique<StagesService>(sessionDio(owner), owner.credentials().currentToken, cache);
        made->setKeptWrites(OfflineTaskSyncService::keptWritesOf(owner));
        return made;
    });
}

const Provider<ValueNotifier<StagesService*>> stagesServiceProvider{
    "stagesServiceProvider", [](StateContainer& c) {
        return std::make_unique<ValueNotifier<StagesService*>>(&sessionStagesService(*sessionOrNoAccount(c)));
    }};

const Computed<std::optional<QString>> stagesOwnerIdProvider{
    "stagesOwnerIdProvider", [](Watch& w) -> std::optional<QString> {
        AccountSession* session = w.watch(accountSessionProvider);
        if (!session || session->userId().isEmpty())
            return std::nullopt;
        return session->userId();
    }};

} // namespace tolvik
