#pragma once

#include "models/sharing/share_sources.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The team candidates of an item of the given team (none: no candidates).
// Rosters are used only once something else loaded them. Kept once created.
extern const FamilyProvider<ComputedNotifier<QList<AccessCandidate>>, std::optional<QString>>
    itemTeamCandidatesProvider;

} // namespace tolvik
