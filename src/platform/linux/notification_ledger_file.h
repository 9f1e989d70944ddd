#pragma once

#include "platform/host_channels.h"

#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

// The host's side of the notification ledger on Linux: one JSON file per user
// (alert id -> claimed at, ms since the epoch), shared by every process of the
// app. Each read-modify-write holds a QLockFile and the file is replaced
// atomically, so two processes claiming one id at once cannot both win.
class NotificationLedgerFile
{
public:
    using Entries = QMap<QString, qint64>;
    static constexpr qint64 kWindowMs = 600'000;

    // None when the user id cannot name a file.
    static std::optional<NotificationLedgerFile> forUser(const QString& folder, const QString& userId);
    // The folder of the app's ledgers: the app's data folder.
    static QString defaultFolder();

    // The stored record; none without a file. Throws HostChannelError when the
    // record cannot be read or holds a value that is not an integer.
    std::optional<Entries> readAll() const;
    // Replaces the record; throws HostChannelError when it cannot be written.
    void writeAll(const Entries& entries);
    // Drops entries that are 600,000 ms old or older and claims the id at nowMs,
    // in one step under the lock. True when it was not held.
    bool claim(const QString& id, qint64 nowMs);
    // False on any error.
    bool wasClaimed(const QString& id, qint64 nowMs) const;

    QString filePath() const { return _path; }

    // "tolvik/notification_ledger": "readAll", "writeAll" and, beyond those,
    // "claim" ({"userId", "alertId"} -> bool) so the claim is one locked step.
    static HostChannels::Handler channelHandler(QString folder);

private:
    explicit NotificationLedgerFile(QString path) : _path(std::move(path)) {}
    QString _path;
};

} // namespace tolvik
