#pragma once

#include "database/sql_value.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class SqliteDb;
template<typename T>
class SharedResult;

// The chat cache file every chat store works on: one connection, opened
// (created or upgraded to the current schema) at the first call.
class ChatCacheFile
{
public:
    static constexpr int kSchemaVersion = 62;

    // `path` is asked at the first open.
    explicit ChatCacheFile(std::function<QString()> path);
    ChatCacheFile(const ChatCacheFile&) = delete;
    ChatCacheFile& operator=(const ChatCacheFile&) = delete;
    ~ChatCacheFile();

    // A failed open is passed on and tried again at the next call. After close()
    // every call fails as closed (SqliteError::isClosed) and nothing reopens the file.
    [[nodiscard]] QCoro::Task<std::shared_ptr<SqliteDb>> database();
    // Ends the connection for good: calls already queued on it run first, an open
    // under way closes as it lands, and the file, -wal and -shm are let go when
    // this completes. Calling it again does nothing.
    [[nodiscard]] QCoro::Task<void> close();
    bool isClosed() const { return _closed; }
    // Runs one statement; a failure is logged under `what` and swallowed.
    [[nodiscard]] QCoro::Task<void> runSwallowed(QString sql, QList<SqlValue> params, QString what);

private:
    [[nodiscard]] QCoro::Task<std::shared_ptr<SqliteDb>> openDatabase();

    std::function<QString()> _path;
    std::shared_ptr<SqliteDb> _db;
    std::unique_ptr<SharedResult<std::shared_ptr<SqliteDb>>> _opening;
    bool _closed = false;
    AliveToken _alive;
};

} // namespace tolvik
