#pragma once

#include "models/cycles/cycle.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/cycles/cycle_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class StateContainer;

struct CyclesState
{
    // The workspace the lists belong to (none: no workspace).
    std::optional<QString> teamId;
    // None until read for the workspace; empty without a workspace.
    std::optional<QList<Cycle>> cycles;
    // None until read (or when it could not be read).
    std::optional<CycleSettings> settings;
    bool operator==(const CyclesState&) const = default;
};

// The least cycles state of the active workspace: its cycles and settings, read when made, at
// each workspace change and when `reload` is asked, as the window's account. No cache yet.
class CyclesNotifier final : public StateNotifier<CyclesState>
{
public:
    explicit CyclesNotifier(StateContainer& container);

    [[nodiscard]] QCoro::Task<void> reload();

private:
    StateContainer* _container;
    quint64 _generation = 0;
};

extern const Provider<CyclesNotifier> cyclesProvider;
// Whether the workspace's settings say cycles are on; true while they are not known.
extern const Computed<bool> cyclesShownProvider;

// Moves the tasks out of `currentCycleId` (one removal per task, in order) and into `chosen`
// (one addition of them all); nothing for a pick of the cycle they are in. Stops at the first
// failure; the cycles are read again after a move. True when the whole move went through.
[[nodiscard]] QCoro::Task<bool> moveTasksToCycle(StateContainer& state, QStringList taskIds,
                                                 std::optional<QString> currentCycleId,
                                                 std::optional<QString> chosen);

namespace cycle_messages {
inline constexpr char moveFailed[] = "Failed to move to cycle";
inline constexpr qint64 moveFailedMs = 4000;
} // namespace cycle_messages

} // namespace tolvik
