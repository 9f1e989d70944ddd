#include "services/calls/missed_call_badge_tracker.h"

#include "utils/prefs/preferences.h"

namespace tolvik {

MissedCallBadgeTracker::MissedCallBadgeTracker(Preferences* prefs, UserIdSource userId, QObject* parent)
    : QObject(parent)
    , _prefs(prefs)
    , _userId(std::move(userId))
{
    if (!_userId)
        _userId = []() -> std::optional<QString> { return std::nullopt; };
}

void MissedCallBadgeTracker::forgetStored(Preferences& prefs, const QString& userId)
{
    if (!userId.isEmpty())
        prefs.remove(keyFor(userId));
}

QString MissedCallBadgeTracker::keyFor(const std::optional<QString>& userId)
{
    QString key = QString::fromLatin1(kKey);
    if (userId && !userId->isEmpty())
        key += QLatin1Char('_') + *userId;
    return key;
}

Preferences& MissedCallBadgeTracker::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

void MissedCallBadgeTracker::load()
{
    if (_loaded)
        return;
    _loaded = true;
    const QStringList stored = prefs().getStringList(keyFor(_userId())).value_or(QStringList());
    bool added = false;
    for (const QString& id : stored) {
        if (!_rooms.contains(id)) {
            _rooms.append(id);
            added = true;
        }
    }
    if (added)
        Q_EMIT changed();
}

void MissedCallBadgeTracker::markMissed(const QString& roomId)
{
    if (roomId.isEmpty())
        return;
    load();
    if (_rooms.contains(roomId))
        return;
    _rooms.append(roomId);
    Q_EMIT changed();
    store();
}

void MissedCallBadgeTracker::clearRoom(const QString& roomId)
{
    load();
    if (!_rooms.removeOne(roomId))
        return;
    Q_EMIT changed();
    store();
}

void MissedCallBadgeTracker::markAllSeen()
{
    load();
    if (_rooms.isEmpty())
        return;
    _rooms.clear();
    Q_EMIT changed();
    store();
}

void MissedCallBadgeTracker::clearAll(const std::optional<QString>& userId)
{
    _rooms.clear();
    _loaded = false;
    Q_EMIT changed();
    prefs().remove(keyFor(userId ? userId : _userId()));
}

void MissedCallBadgeTracker::store()
{
    prefs().setStringList(keyFor(_userId()), _rooms);
}

} // namespace tolvik
