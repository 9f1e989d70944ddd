#pragma once

#include "utils/cache/lru_cache.h"
#include "widgets/people/person_directory.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class UserCacheDirectory;

// The main window's directory of people: names and photos from the user cache
// (`userCacheProvider`), a room's team from the chat cache (`roomByIdProvider`)
// and a team's members with their roles from the team cache
// (`teamRolesProvider`). Rooms and teams are followed from the first time a
// control asks about them; every change of theirs signals rolesChanged, every
// changed person userChanged. Answers nothing until the first read ended.
// Only the rooms asked about most recently are followed: a room no longer
// shown lets its holder go, and is followed again when next asked about.
class LivePersonDirectory final : public InMemoryPersonDirectory
{
public:
    static constexpr std::size_t kFollowedRooms = 16;

    // `state` must outlive this object, or take it along (as its parent). Watched ids are watched
    // at the gateway of the window's account.
    explicit LivePersonDirectory(StateContainer& state, QObject* parent = nullptr);
    ~LivePersonDirectory() override;

    std::optional<QString> teamOfRoom(const QString& roomId) const override;
    std::optional<QList<PersonTeamRole>> teamMembers(const QString& teamId) const override;

private:
    void followRoom(const QString& roomId);
    void followTeam(const QString& teamId);
    void noteRoomTeam(const QString& roomId, const std::optional<QString>& teamId);
    void noteMembers(const QString& teamId, const std::optional<QList<PersonTeamRole>>& members);

    QPointer<StateContainer> _state;
    std::unique_ptr<UserCacheDirectory> _users;
    // Per followed room the context of its listeners: dropping it ends them.
    mutable LruCache<QString, std::shared_ptr<QObject>> _followedRooms{kFollowedRooms};
    QSet<QString> _followedTeams;
    QHash<QString, std::optional<QString>> _roomTeams;
    QHash<QString, std::optional<QList<PersonTeamRole>>> _members;
};

} // namespace tolvik
