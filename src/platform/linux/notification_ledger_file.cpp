#include "platform/linux/notification_ledger_file.h"

#include "utils/files/atomic_file.h"
#include "utils/json/json.h"
#include "utils/paths/file_guards.h"
#include "utils/time/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace tolvik {

namespace {

constexpr int kLedgerFileLockWaitMs = 2000;
constexpr const char* kLedgerFileChannel = "tolvik/notification_ledger";

HostChannelError ledgerFileError(const QString& message)
{
    return HostChannelError(QStringLiteral("ledger_unavailable"), message);
}

std::optional<NotificationLedgerFile::Entries> ledgerFileRead(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::optional<QByteArray> bytes = AtomicFile::read(path);
    if (!bytes)
        throw ledgerFileError(QStringLiteral("ledger unreadable"));
    const std::optional<Json> stored = parseJson(QByteArrayView(*bytes));
    if (!stored || !stored->is_object())
        throw ledgerFileError(QStringLiteral("ledger is not an object"));
    NotificationLedgerFile::Entries entries;
    for (const auto& [id, at] : stored->items()) {
        if (!at.is_number_integer())
            throw ledgerFileError(QStringLiteral("ledger value is not a number"));
        entries.insert(QString::fromStdString(id), at.get<qint64>());
    }
    return entries;
}

void ledgerFileWrite(const QString& path, const NotificationLedgerFile::Entries& entries)
{
    Json out = Json::object();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        out[it.key().toStdString()] = it.value();
    if (!AtomicFile::write(path, toJsonString(out).toUtf8(), 0600))
        throw ledgerFileError(QStringLiteral("ledger not written"));
}

void ledgerFileLock(QLockFile& lock)
{
    if (!lock.tryLock(kLedgerFileLockWaitMs))
        throw ledgerFileError(QStringLiteral("ledger busy"));
}

QString ledgerFileUser(const Json& args)
{
    const auto user = args.is_object() ? args.find("userId") : args.end();
    if (user == args.end() || !user->is_string())
        throw ledgerFileError(QStringLiteral("no user"));
    return QString::fromStdString(user->get<std::string>());
}

} // namespace

std::optional<NotificationLedgerFile> NotificationLedgerFile::forUser(const QString& folder, const QString& userId)
{
    const std::optional<QString> name = userFolderName(userId);
    if (!name || folder.isEmpty())
        return std::nullopt;
    return NotificationLedgerFile(QDir(folder).filePath(QStringLiteral("notification_ledger_") + *name
                                                        + QStringLiteral(".json")));
}

QString NotificationLedgerFile::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::optional<NotificationLedgerFile::Entries> NotificationLedgerFile::readAll() const
{
    QLockFile lock(_path + QStringLiteral(".lock"));
    ledgerFileLock(lock);
    return ledgerFileRead(_path);
}

void NotificationLedgerFile::writeAll(const Entries& entries)
{
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QLockFile lock(_path + QStringLiteral(".lock"));
    ledgerFileLock(lock);
    ledgerFileWrite(_path, entries);
}

bool NotificationLedgerFile::claim(const QString& id, qint64 nowMs)
{
    if (id.isEmpty())
        return false;
    try {
        QDir().mkpath(QFileInfo(_path).absolutePath());
        QLockFile lock(_path + QStringLiteral(".lock"));
        ledgerFileLock(lock);
        // A damaged record is started over rather than blocking every claim.
        Entries stored;
        try {
            stored = ledgerFileRead(_path).value_or(Entries());
        } catch (const HostChannelError&) {
        }
        Entries kept;
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (nowMs - it.value() < kWindowMs)
                kept.insert(it.key(), it.value());
        }
        if (kept.contains(id))
            return false;
        kept.insert(id, nowMs);
        ledgerFileWrite(_path, kept);
    } catch (const HostChannelError&) {
        // A ledger that cannot be kept shows the alert rather than losing it.
    }
    return true;
}

bool NotificationLedgerFile::wasClaimed(const QString& id, qint64 nowMs) const
{
    if (id.isEmpty())
        return false;
    try {
        const std::optional<Entries> entries = readAll();
        return entries && entries->contains(id) && nowMs - entries->value(id) < kWindowMs;
    } catch (const HostChannelError&) {
        return false;
    }
}

HostChannels::Handler NotificationLedgerFile::channelHandler(QString folder)
{
    return [folder](QString method, Json args) -> QCoro::Task<Json> {
        std::optional<NotificationLedgerFile> file = forUser(folder, ledgerFileUser(args));
        if (!file)
            throw ledgerFileError(QStringLiteral("user id cannot name a ledger"));
        if (method == u"readAll") {
            const std::optional<Entries> entries = file->readAll();
            if (!entries)
                co_return Json();
            Json out = Json::object();
            for (auto it = entries->begin(); it != entries->end(); ++it)
                out[it.key().toStdString()] = it.value();
            co_return out;
        }
        if (method == u"writeAll") {
            Entries entries;
            const auto map = args.find("map");
            if (map != args.end() && map->is_object()) {
                for (const auto& [id, at] : map->items()) {
                    if (!at.is_number_integer())
                        throw ledgerFileError(QStringLiteral("ledger value is not a number"));
                    entries.insert(QString::fromStdString(id), at.get<qint64>());
                }
            }
            file->writeAll(entries);
            co_return Json();
        }
        if (method == u"claim") {
            const auto alert = args.find("alertId");
            if (alert == args.end() || !alert->is_string())
                throw ledgerFileError(QStringLiteral("no alert id"));
            co_return Json(file->claim(QString::fromStdString(alert->get<std::string>()),
                                       Clock::instance().now().millis()));
        }
        throw HostChannelNotImplementedError(QString::fromLatin1(kLedgerFileChannel), method);
    };
}

} // namespace tolvik
