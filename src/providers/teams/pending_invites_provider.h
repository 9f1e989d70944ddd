#pragma once

#include "providers/state/provider.h"
#include "providers/teams/team_load_state.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class TeamsUserSource;

// A team's invitations still waiting for an answer, as the backend sends them
// (an empty list when they cannot be read). Whoever shows them decides when to
// read them again.
class PendingInvitesNotifier final : public TeamLoadNotifier<QList<Json>>
{
public:
    // Reads a team's waiting invitations; none: TeamService::getTeamInvites.
    using Read = std::function<QCoro::Task<QList<Json>>(QString teamId)>;

    PendingInvitesNotifier(TeamsUserSource& user, QString teamId, Read read = {});

    const QString& teamId() const { return _teamId; }

protected:
    [[nodiscard]] QCoro::Task<QList<Json>> load() override;

private:
    QString _teamId;
    Read _read;
};

// Dropped when nothing watches it.
extern const FamilyProvider<PendingInvitesNotifier, QString> pendingInvitesProvider;

} // namespace tolvik
