#include "providers/teams/member_skills.h"

#include "providers/contacts/player_profile_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "providers/users/user_service_provider.h"
#include "services/users/user_service.h"

#include <QPointer>

namespace tolvik {

QCoro::Task<bool> saveMemberSkills(StateContainer& state, QString workspaceId, QString userId, QStringList skills)
{
    QPointer<StateContainer> container(&state);
    UserService& users = requireUserService(state);
    const bool saved = co_await users.setUserSkills(userId, skills);
    if (!saved || !container)
        co_return saved;
    invalidateTeamDetail(*container, workspaceId);
    container->invalidate(playerProfileProvider(userId));
    co_return true;
}

} // namespace tolvik
