#include "widgets/people/person_directory.h"

#include "core/layout/declared_property.h"

#include <QVariant>
#include <QWidget>

namespace tolvik {

namespace {
constexpr char kPersonDirectoryProperty[] = "tolvikPersonDirectory";
}

PersonDirectory* PersonDirectory::of(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        const QVariant held = declaredProperty(at, kPersonDirectoryProperty);
        if (held.isValid())
            return qobject_cast<PersonDirectory*>(held.value<QObject*>());
    }
    return nullptr;
}

void PersonDirectory::attach(QWidget& root, PersonDirectory& directory)
{
    root.setProperty(kPersonDirectoryProperty, QVariant::fromValue<QObject*>(&directory));
    QPointer<QWidget> host(&root);
    connect(&directory, &QObject::destroyed, &root, [host] {
        if (host)
            host->setProperty(kPersonDirectoryProperty, QVariant());
    });
}

std::shared_ptr<IdentityWatch> PersonDirectory::watchIdentity(const QString& id)
{
    if (id.isEmpty())
        return nullptr;
    if (_watchCounts[id]++ == 0)
        Q_EMIT identityWatched(id);
    return std::make_shared<IdentityWatch>(this, id);
}

void PersonDirectory::release(const QString& id)
{
    auto it = _watchCounts.find(id);
    if (it == _watchCounts.end())
        return;
    if (--it.value() <= 0) {
        _watchCounts.erase(it);
        Q_EMIT identityReleased(id);
    }
}

IdentityWatch::IdentityWatch(PersonDirectory* directory, QString id) : _directory(directory), _id(std::move(id)) {}

IdentityWatch::~IdentityWatch()
{
    if (_directory)
        _directory->release(_id);
}

std::optional<CachedUser> InMemoryPersonDirectory::user(const QString& id) const
{
    const auto it = _users.constFind(id);
    if (it == _users.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> InMemoryPersonDirectory::teamOfRoom(const QString& roomId) const
{
    const QString team = _roomTeams.value(roomId);
    if (team.isEmpty())
        return std::nullopt;
    return team;
}

std::optional<QList<PersonTeamRole>> InMemoryPersonDirectory::teamMembers(const QString& teamId) const
{
    const auto it = _members.constFind(teamId);
    if (it == _members.constEnd())
        return std::nullopt;
    return *it;
}

void InMemoryPersonDirectory::setUser(const CachedUser& user)
{
    if (user.id.isEmpty())
        return;
    const auto it = _users.constFind(user.id);
    if (it != _users.constEnd() && *it == user)
        return;
    _users.insert(user.id, user);
    Q_EMIT userChanged(user.id);
}

void InMemoryPersonDirectory::removeUser(const QString& id)
{
    if (_users.remove(id) > 0)
        Q_EMIT userChanged(id);
}

void InMemoryPersonDirectory::setRoomTeam(const QString& roomId, const QString& teamId)
{
    if (_roomTeams.value(roomId) == teamId)
        return;
    _roomTeams.insert(roomId, teamId);
    Q_EMIT rolesChanged();
}

void InMemoryPersonDirectory::setTeamMembers(const QString& teamId, const QList<PersonTeamRole>& members)
{
    const auto it = _members.constFind(teamId);
    if (it != _members.constEnd() && *it == members)
        return;
    _members.insert(teamId, members);
    Q_EMIT rolesChanged();
}

void InMemoryPersonDirectory::clear()
{
    const QList<QString> ids = _users.keys();
    _users.clear();
    _roomTeams.clear();
    _members.clear();
    for (const QString& id : ids)
        Q_EMIT userChanged(id);
    Q_EMIT rolesChanged();
}

} // namespace tolvik
