#include "providers/embeds/embed_access_candidates.h"

#include "providers/embeds/workspace_embeds_provider.h"
#include "providers/teams/workspace_notifier.h"

namespace tolvik {

const FamilyProvider<ComputedNotifier<QList<AccessCandidate>>, std::optional<QString>> itemEmbedCandidatesProvider{
    "itemEmbedCandidatesProvider",
    [](StateContainer& c, const std::optional<QString>& teamId) {
        return ComputedNotifier<QList<AccessCandidate>>::create(c, [teamId](Watch& w) {
            QList<AccessCandidate> out;
            if (!teamId || w.watch(personalTeamIdProvider) == teamId)
                return out;
            const WorkspaceEmbeds& embeds = w.watch(workspaceEmbedsProvider(*teamId));
            for (const Embed& embed : embeds.embeds.value_or(QList<Embed>()))
                out.append(embedCandidate(embed));
            return out;
        });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
