#include "screens/people/live_person_directory.h"

#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/teams/team_roles_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/profile_photo_loader.h"
#include "providers/users/user_cache_notifier.h"
#include "screens/people/user_cache_directory.h"

namespace tolvik {

LivePersonDirectory::LivePersonDirectory(StateContainer& state, QObject* parent)
    : InMemoryPersonDirectory(parent), _state(&state)
{
    _users = std::make_unique<UserCacheDirectory>(state.read(userCacheProvider), *this);
    // Photos come from the profile image cache of the account signed in when each is asked for.
    setPhotoLoader(windowProfilePhotoLoader(state));
}

LivePersonDirectory::~LivePersonDirectory() = default;

std::optional<QString> LivePersonDirectory::teamOfRoom(const QString& roomId) const
{
    if (roomId.isEmpty())
        return std::nullopt;
    // Asked while painting: following starts a read whose answer signals later.
    if (!_followedRooms.get(roomId))
        const_cast<LivePersonDirectory*>(this)->followRoom(roomId);
    return _roomTeams.value(roomId);
}

std::optional<QList<PersonTeamRole>> LivePersonDirectory::teamMembers(const QString& teamId) const
{
    if (teamId.isEmpty())
        return std::nullopt;
    if (!_followedTeams.contains(teamId))
        const_cast<LivePersonDirectory*>(this)->followTeam(teamId);
    return _members.value(teamId);
}

void LivePersonDirectory::followRoom(const QString& roomId)
{
    if (!_state)
        return;
    RoomByIdNotifier& room = _state->read(roomByIdProvider(roomId));
    auto watch = std::make_shared<QObject>();
    _followedRooms.put(roomId, watch);
    // A holder the container let go is followed again at the next question.
    connect(&room, &StateNotifierBase::disposing, watch.get(), [this, roomId] { _followedRooms.remove(roomId); });
    // The known team stays when the room is no longer followed: following again tells only a change.
    listen(
        room, watch.get(),
        [this, roomId](const std::optional<ChatRoom>& value) {
            noteRoomTeam(roomId, value && value->teamId && !value->teamId->isEmpty() ? value->teamId : std::nullopt);
        },
        true);
}

void LivePersonDirectory::followTeam(const QString& teamId)
{
    if (!_state)
        return;
    TeamRolesNotifier& roles = _state->read(teamRolesProvider(teamId));
    _followedTeams.insert(teamId);
    connect(&roles, &StateNotifierBase::disposing, this, [this, teamId] { _followedTeams.remove(teamId); });
    listen(
        roles, this,
        [this, teamId](const std::optional<QList<TeamRoleEntry>>& value) {
            if (!value) {
                noteMembers(teamId, std::nullopt);
                return;
            }
            QList<PersonTeamRole> members;
            members.reserve(value->size());
            for (const TeamRoleEntry& entry : *value)
                members.append(PersonTeamRole{entry.userId, entry.role});
            noteMembers(teamId, members);
        },
        true);
}

void LivePersonDirectory::noteRoomTeam(const QString& roomId, const std::optional<QString>& teamId)
{
    const auto it = _roomTeams.constFind(roomId);
    if (it != _roomTeams.constEnd() && *it == teamId)
        return;
    const bool wasUnknown = it == _roomTeams.constEnd() && !teamId;
    _roomTeams.insert(roomId, teamId);
    if (!wasUnknown)
        Q_EMIT rolesChanged();
}

void LivePersonDirectory::noteMembers(const QString& teamId, const std::optional<QList<PersonTeamRole>>& members)
{
    const auto it = _members.constFind(teamId);
    if (it != _members.constEnd() && *it == members)
        return;
    const bool wasUnknown = it == _members.constEnd() && !members;
    _members.insert(teamId, members);
    if (!wasUnknown)
        Q_EMIT rolesChanged();
}

} // namespace tolvik
