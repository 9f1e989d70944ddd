#pragma once

#include "models/sharing/share_sources.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The website agents of the item's workspace as access candidates; none for no team and for the
// personal space. Dropped when nothing watches it.
extern const FamilyProvider<ComputedNotifier<QList<AccessCandidate>>, std::optional<QString>>
    itemEmbedCandidatesProvider;

} // namespace tolvik
