#pragma once

#include "models/linked_work/entity_draft.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

struct EntityDraftsState
{
    std::optional<EntityDraft> active; // the entity's draft still open
    bool loaded = false;

    bool operator==(const EntityDraftsState&) const = default;
};

// The drafts of one entity, keyed "TASK_" + a task id, read with the window's account at each
// call. The least form of the drafts state: the open draft and its edits.
class EntityDraftsNotifier final : public StateNotifier<EntityDraftsState>
{
public:
    EntityDraftsNotifier(StateContainer& container, QString entityKey);

    // Reads the drafts again; a failed read keeps what was shown.
    [[nodiscard]] QCoro::Task<void> reload();
    // Shows `changes` (wire form) in the open draft at once and stores them; on failure the draft
    // is put back. True when stored.
    [[nodiscard]] QCoro::Task<bool> edit(QString draftId, Json changes);

private:
    QPointer<StateContainer> _container;
    QString _key;
};

extern const FamilyProvider<EntityDraftsNotifier, QString> entityDraftsProvider;

// Stores a draft's changes with the window's account, outside any holder (a change sent while its
// page is taken down). False on any failure.
[[nodiscard]] QCoro::Task<bool> updateEntityDraftIn(QPointer<StateContainer> container, QString draftId, Json changes);

} // namespace tolvik
