#include "screens/kept_writes/kept_waiting_badge.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/kept_writes_waiting.h"
#include "widgets/feature_layout/save_status_indicator.h"

#include <QHBoxLayout>

#include <utility>

namespace tolvik {

KeptWaitingBadge::KeptWaitingBadge(StateContainer& state, Pick pick, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _indicator = new SaveStatusIndicator(SaveState::waiting(), this);
    row->addWidget(_indicator);
    setHidden(true);
    listen(select(state.read(keptWritesWaitingProvider),
                  [pick = std::move(pick)](const KeptWritesWaitingState& s) { return pick(s); }),
           this,
           [this](bool waiting) {
               _waiting = waiting;
               setHidden(!waiting);
           },
           true);
}

KeptWaitingBadge* KeptWaitingBadge::forEntity(StateContainer& state, const QString& entity, QWidget* parent)
{
    return new KeptWaitingBadge(state, [entity](const KeptWritesWaitingState& s) { return s.waits(entity); }, parent);
}

KeptWaitingBadge* KeptWaitingBadge::forKind(StateContainer& state, const QString& prefix, QWidget* parent)
{
    return new KeptWaitingBadge(state, [prefix](const KeptWritesWaitingState& s) { return s.waitsAny(prefix); }, parent);
}

} // namespace tolvik
