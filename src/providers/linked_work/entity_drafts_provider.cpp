#include "providers/linked_work/entity_drafts_provider.h"

#include "providers/state/state_container.h"
#include "services/entities/entity_draft_service.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"

namespace tolvik {
namespace {

const QLoggingCategory& entityDraftsLog()
{
    return logCategory("linked-work.drafts");
}

} // namespace

EntityDraftsNotifier::EntityDraftsNotifier(StateContainer& container, QString entityKey)
    : StateNotifier(EntityDraftsState{}), _container(&container), _key(std::move(entityKey))
{
}

QCoro::Task<void> EntityDraftsNotifier::reload()
{
    QPointer<EntityDraftsNotifier> self(this);
    AccountSession* session = _container ? _container->session() : nullptr;
    if (!session)
        co_return;
    QList<EntityDraft> drafts;
    try {
        drafts = co_await EntityDraftService::of(*session).list(_key);
    } catch (...) {
        logCaughtFailure(entityDraftsLog(), "reading an entity's drafts");
        co_return;
    }
    if (!self || self->isDisposed())
        co_return;
    self->setState(EntityDraftsState{EntityDraftService::openDraftOf(drafts), true});
}

QCoro::Task<bool> EntityDraftsNotifier::edit(QString draftId, Json changes)
{
    QPointer<EntityDraftsNotifier> self(this);
    const EntityDraftsState before = state();
    if (before.active && before.active->id == draftId) {
        EntityDraftsState shown = before;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            shown.active->snapshot[it.key()] = it.value();
        setState(std::move(shown));
    }
    const bool stored = co_await updateEntityDraftIn(_container, draftId, std::move(changes));
    if (!self || self->isDisposed())
        co_return stored;
    if (!stored && self->state().active && self->state().active->id == draftId)
        self->setState(before);
    co_return stored;
}

QCoro::Task<bool> updateEntityDraftIn(QPointer<StateContainer> container, QString draftId, Json changes)
{
    AccountSession* session = container ? container->session() : nullptr;
    if (!session)
        co_return false;
    try {
        static_cast<void>(co_await EntityDraftService::of(*session).update(std::move(draftId), std::move(changes)));
    } catch (...) {
        logCaughtFailure(entityDraftsLog(), "storing a draft's changes");
        co_return false;
    }
    co_return true;
}

const FamilyProvider<EntityDraftsNotifier, QString> entityDraftsProvider{
    "entityDraftsProvider", [](StateContainer& container, const QString& entityKey) {
        return std::make_unique<EntityDraftsNotifier>(container, entityKey);
    }};

} // namespace tolvik
