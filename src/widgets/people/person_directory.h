#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What the people controls need of a person the app already knows.
struct CachedUser
{
    QString id;
    QString displayName;
    QString avatarUrl; // empty: the person has no photo
    bool operator==(const CachedUser&) const = default;
};

// A member's role in a team ("owner", "admin", "member", "guest").
struct PersonTeamRole
{
    QString userId;
    QString role;
    bool operator==(const PersonTeamRole&) const = default;
};

// Keeps a person's identity subscribed while the handle lives.
class IdentityWatch;

// The people the app knows, read by avatars and names so that a new name or
// photo shows everywhere at once. The user cache, chat rooms and team members
// feed it; the gateway's identity service listens to which ids are watched.
class PersonDirectory : public QObject
{
    Q_OBJECT

public:
    explicit PersonDirectory(QObject* parent = nullptr) : QObject(parent) {}
    ~PersonDirectory() override = default;

    // The directory of the window `widget` is shown in: the one attached to it or to its nearest
    // ancestor (a window's parent included); nullptr where none is.
    static PersonDirectory* of(const QWidget* widget);
    // Makes `directory` the one of `root` and of every widget shown under it, while both live.
    static void attach(QWidget& root, PersonDirectory& directory);

    virtual std::optional<CachedUser> user(const QString& id) const = 0;
    // The team of a chat room; nothing for a room without a team or not known.
    virtual std::optional<QString> teamOfRoom(const QString& roomId) const = 0;
    // The team's members; nothing while they are not loaded.
    virtual std::optional<QList<PersonTeamRole>> teamMembers(const QString& teamId) const = 0;

    // Subscribes the id for as long as the returned handle lives; an empty id gives none.
    std::shared_ptr<IdentityWatch> watchIdentity(const QString& id);

    // Where the window's photos come from: the bytes at an address (none: no photo there).
    using PhotoLoader = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;
    void setPhotoLoader(PhotoLoader loader) { _photoLoader = std::move(loader); }
    // Empty while none was given: photos show as their fallbacks.
    const PhotoLoader& photoLoader() const { return _photoLoader; }
    int watchCount(const QString& id) const { return _watchCounts.value(id); }

Q_SIGNALS:
    // That person's name or photo changed (or the person appeared or went).
    void userChanged(const QString& id);
    // Rooms or team members changed; roles may differ.
    void rolesChanged();
    // The first view started watching the id, or the last one stopped.
    void identityWatched(const QString& id);
    void identityReleased(const QString& id);

private:
    friend class IdentityWatch;
    void release(const QString& id);
    QHash<QString, int> _watchCounts;
    PhotoLoader _photoLoader;
};

class IdentityWatch
{
public:
    IdentityWatch(PersonDirectory* directory, QString id);
    ~IdentityWatch();
    IdentityWatch(const IdentityWatch&) = delete;
    IdentityWatch& operator=(const IdentityWatch&) = delete;
    const QString& id() const { return _id; }

private:
    QPointer<PersonDirectory> _directory;
    QString _id;
};

// A directory held in memory; the process default and the test double.
class InMemoryPersonDirectory : public PersonDirectory
{
public:
    explicit InMemoryPersonDirectory(QObject* parent = nullptr) : PersonDirectory(parent) {}

    std::optional<CachedUser> user(const QString& id) const override;
    std::optional<QString> teamOfRoom(const QString& roomId) const override;
    std::optional<QList<PersonTeamRole>> teamMembers(const QString& teamId) const override;

    // Signals userChanged only when name, photo or presence really changed.
    void setUser(const CachedUser& user);
    void removeUser(const QString& id);
    void setRoomTeam(const QString& roomId, const QString& teamId);
    void setTeamMembers(const QString& teamId, const QList<PersonTeamRole>& members);
    void clear();

private:
    QHash<QString, CachedUser> _users;
    QHash<QString, QString> _roomTeams;
    QHash<QString, QList<PersonTeamRole>> _members;
};

} // namespace tolvik
