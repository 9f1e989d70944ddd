#include "services/notifications/notification_ledger.h"

#include "utils/json/json.h"
#include "utils/paths/file_guards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace tolvik {

namespace {

constexpr int kNotificationLedgerLockWaitMs = 2000;

// The live entries of the file (id -> claimed at, ms); older ones are dropped.
Json notificationLedgerRead(const QString& path, Instant now)
{
    QFile file(path);
    Json entries = Json::object();
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const std::optional<Json> stored = parseJson(QByteArrayView(file.readAll()));
    if (!stored || !stored->is_object())
        return entries;
    const qint64 nowMs = now.micros() / 1000;
    for (const auto& [id, at] : stored->items()) {
        if (at.is_number_integer() && nowMs - at.get<qint64>() < NotificationLedger::kWindowMs)
            entries[id] = at;
    }
    return entries;
}

} // namespace

std::optional<NotificationLedger> NotificationLedger::forUser(const QString& folder, const QString& userId)
{
    const std::optional<QString> name = userFolderName(userId);
    if (!name || folder.isEmpty())
        return std::nullopt;
    return NotificationLedger(QDir(folder).filePath(QStringLiteral("notification_ledger_") + *name + QStringLiteral(".json")));
}

bool NotificationLedger::wasClaimed(const QString& id, Instant now) const
{
    if (id.isEmpty())
        return false;
    QLockFile lock(_path + QStringLiteral(".lock"));
    if (!lock.tryLock(kNotificationLedgerLockWaitMs))
        return false;
    return notificationLedgerRead(_path, now).contains(id.toStdString());
}

bool NotificationLedger::claim(const QString& id, Instant now)
{
    if (id.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QLockFile lock(_path + QStringLiteral(".lock"));
    if (!lock.tryLock(kNotificationLedgerLockWaitMs))
        return false;
    Json entries = notificationLedgerRead(_path, now);
    if (entries.contains(id.toStdString()))
        return false;
    entries[id.toStdString()] = now.micros() / 1000;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return true;
    file.write(toJsonString(entries).toUtf8());
    file.commit();
    return true;
}

} // namespace tolvik
