#pragma once

#include "database/cache/cache_database_helper.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;
class Clock;

// One stored snapshot.
struct UserKeyValueEntry
{
    QString key;
    QString text;
    Instant writtenAt;

    bool operator==(const UserKeyValueEntry&) const = default;
};

// "brisko_user_kv_cache.db": one user's JSON snapshots by key (the text and when it was written),
// for the cache-first reads of features whose lists used to sit in the preferences. Every call
// names only this user's rows; the file is shared by the users of the device. It runs on the
// database's own thread; SQLite failures reach the caller as SqliteError. A member of the
// account's session, so it goes with the session; at sign-out the cache orchestrator removes the
// account's rows, and the rows stay only across restarts.
class UserKeyValueCache final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 1;
    static constexpr const char* kFileName = "brisko_user_kv_cache.db";

    // The account's, made on first use (src/services/session/account_services.cpp).
    static UserKeyValueCache& of(AccountSession& session);
    // `clock` stamps the writes.
    UserKeyValueCache(CacheBinding binding, Clock& clock);

    // The text under the key, none when nothing is stored.
    [[nodiscard]] QCoro::Task<std::optional<QString>> read(QString key);
    // The same text as its UTF-8 bytes, as stored: a large snapshot read this way skips turning
    // megabytes into UTF-16 and back.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> readUtf8(QString key);
    // Replaces the text under the key.
    [[nodiscard]] QCoro::Task<void> write(QString key, QString text);
    [[nodiscard]] QCoro::Task<void> remove(QString key);
    // The entry under the key with when it was written, none when nothing is stored.
    [[nodiscard]] QCoro::Task<std::optional<UserKeyValueEntry>> readEntry(QString key);
    // Removes every entry whose key starts with `prefix` (taken literally).
    [[nodiscard]] QCoro::Task<void> removeWithPrefix(QString prefix);
    // Of the entries whose key starts with `prefix`, keeps the `keep` written last and removes
    // the others.
    [[nodiscard]] QCoro::Task<void> keepNewestWithPrefix(QString prefix, int keep);
    // write() and then keepNewestWithPrefix() in one transaction.
    [[nodiscard]] QCoro::Task<void> writeKeepingNewest(QString key, QString text, QString prefix, int keep);
    // A snapshot's JSON. Snapshots only speed up the first paint, so a failed read, like text that
    // is not JSON, reads as none (logged at info under `what`), and a failed write is logged and
    // dropped.
    [[nodiscard]] QCoro::Task<std::optional<Json>> readSnapshot(QString key, QString what);
    [[nodiscard]] QCoro::Task<void> writeSnapshot(QString key, Json value, QString what);
    // Every entry whose key starts with `prefix` (taken literally), in key order.
    [[nodiscard]] QCoro::Task<QList<UserKeyValueEntry>> entriesWithPrefix(QString prefix);
    // Removes every entry of this user.
    [[nodiscard]] QCoro::Task<void> clearUser();

    static QStringList allTables() { return {QStringLiteral("user_snapshots")}; }

protected:
    QString dbFileName() const override { return QString::fromLatin1(kFileName); }
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection&, int, int) const override {}
    QStringList tableNames() const override { return allTables(); }

private:
    Clock* _clock;
};

} // namespace tolvik
