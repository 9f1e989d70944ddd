#include "providers/tasks/store/kept_writes_waiting.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/tasks/offline_task_sync_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <utility>

namespace tolvik {

bool KeptWritesWaitingState::waitsAny(const QString& prefix) const
{
    for (const QString& entity : entities) {
        if (entity.startsWith(prefix))
            return true;
    }
    return false;
}

KeptWritesWaitingNotifier::KeptWritesWaitingNotifier(OfflineTaskSyncService* queue)
    : StateNotifier(KeptWritesWaitingState{queue ? queue->waitingEntities() : QSet<QString>{}})
    , _queue(queue)
{
    if (!_queue)
        return;
    QPointer<KeptWritesWaitingNotifier> self(this);
    _stop = _queue->listenWaiting([self] {
        if (self && !self->isDisposed())
            self->follow();
    });
    // What an earlier run left waiting shows from the start.
    spawn(_queue->readWaiting(), "tasks.kept-writes.read");
}

KeptWritesWaitingNotifier::~KeptWritesWaitingNotifier()
{
    if (auto stop = std::exchange(_stop, nullptr))
        stop();
}

void KeptWritesWaitingNotifier::onDispose()
{
    if (auto stop = std::exchange(_stop, nullptr))
        stop();
}

void KeptWritesWaitingNotifier::follow()
{
    setState(KeptWritesWaitingState{_queue->waitingEntities()});
}

const Provider<KeptWritesWaitingNotifier> keptWritesWaitingProvider{
    "keptWritesWaitingProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        return std::make_unique<KeptWritesWaitingNotifier>(session ? &OfflineTaskSyncService::of(*session) : nullptr);
    }};

} // namespace tolvik
