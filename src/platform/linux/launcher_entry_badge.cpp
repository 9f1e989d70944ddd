#include "platform/linux/launcher_entry_badge.h"

#include <QVariantMap>

namespace tolvik {

LauncherEntryBadge::LauncherEntryBadge(QDBusConnection bus) : _bus(std::move(bus)) {}

LauncherEntryBadge& LauncherEntryBadge::instance()
{
    static LauncherEntryBadge badge(QDBusConnection::sessionBus());
    return badge;
}

QDBusMessage LauncherEntryBadge::updateSignal(int count)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue(qint64(count > 0 ? count : 0)));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << QString::fromLatin1(kAppUri) << properties;
    return signal;
}

void LauncherEntryBadge::setCount(int count)
{
    // Without a session bus there is nobody to tell; nothing else depends on it.
    if (_bus.isConnected())
        _bus.send(updateSignal(count));
}

} // namespace tolvik
