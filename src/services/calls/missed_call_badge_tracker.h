#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// The conversations of the signed-in user with a missed call not yet looked
// at, kept per user on this device. Fed by the call engine, cleared when the
// conversation is read, by the calls lens and at sign-out. One per account (AccountNotifications).
class MissedCallBadgeTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kKey = "brisko.unseen_missed_call_rooms_v1";

    using UserIdSource = std::function<std::optional<QString>()>;

    // `prefs` none: the process store; `userId` none: no user (the unsuffixed key).
    explicit MissedCallBadgeTracker(Preferences* prefs = nullptr, UserIdSource userId = {},
                                    QObject* parent = nullptr);

    int unseenCount() const { return int(_rooms.size()); }
    const QStringList& unseenRooms() const { return _rooms; }
    // Reads the current user's stored rooms once.
    void load();
    void markMissed(const QString& roomId);
    void clearRoom(const QString& roomId);
    // Empties the set and stores the empty list (the calls lens and the calendar were looked at).
    void markAllSeen();
    // Forgets the rooms and deletes the stored list of `userId` (default: the current user).
    void clearAll(const std::optional<QString>& userId = std::nullopt);

    static QString keyFor(const std::optional<QString>& userId);
    // Deletes the stored list of `userId` without a tracker.
    static void forgetStored(Preferences& prefs, const QString& userId);

Q_SIGNALS:
    void changed();

private:
    Preferences& prefs() const;
    void store();

    Preferences* _prefs;
    UserIdSource _userId;
    QStringList _rooms; // insertion order
    bool _loaded = false;
};

} // namespace tolvik
