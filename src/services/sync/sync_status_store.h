#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

namespace tolvik {

class AccountSession;
class CacheDatabaseHelper;

// One status row per domain in "sync_status" of the app cache database: is a
// sync running, when was the last attempt and success, what was the last
// error. Each write is one statement and emits changed() afterwards.
// Database errors reach the caller.
class SyncStatusStore : public QObject
{
    Q_OBJECT

public:
    // Over the database holding "sync_status" (the app cache database).
    explicit SyncStatusStore(CacheDatabaseHelper& database, QObject* parent = nullptr);
    // The session's store, over the process's app cache database.
    static SyncStatusStore& of(AccountSession& session);

    // last_attempt_at = now, is_syncing = 1.
    [[nodiscard]] QCoro::Task<void> markSyncing(QString domain);
    // last_success_at = now, is_syncing = 0, last_error = null.
    [[nodiscard]] QCoro::Task<void> markSuccess(QString domain);
    // last_error = error, is_syncing = 0; the other columns stay.
    [[nodiscard]] QCoro::Task<void> markError(QString domain, QString error);

Q_SIGNALS:
    void changed();

private:
    CacheDatabaseHelper& _database;
};

} // namespace tolvik
