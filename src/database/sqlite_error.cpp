#include "database/sqlite_error.h"

#include "utils/async/async_errors.h"

#include <sqlite3.h>

namespace tolvik {
namespace {

std::string sqliteErrorWhat(int resultCode, int extendedCode, const QString& message)
{
    return QStringLiteral("%1 (SQLite code %2, extended %3)")
        .arg(message)
        .arg(resultCode)
        .arg(extendedCode)
        .toStdString();
}

} // namespace

SqliteError::SqliteError(int resultCode, int extendedCode, const QString& message)
    : std::runtime_error(sqliteErrorWhat(resultCode, extendedCode, message))
    , _resultCode(resultCode)
    , _extendedCode(extendedCode)
    , _message(message)
{
    // SQLite has no dedicated code for this one; its generic SQLITE_ERROR comes
    // with this fixed message, so it is told apart here, once.
    _duplicateColumn = resultCode == SQLITE_ERROR
        && message.startsWith(QLatin1String("duplicate column name"));
}

SqliteError SqliteError::misuse(const QString& message)
{
    return SqliteError(SQLITE_MISUSE, SQLITE_MISUSE, message);
}

SqliteError SqliteError::closed()
{
    SqliteError error = misuse(QStringLiteral("the database is closed"));
    error._closed = true;
    return error;
}

bool SqliteError::isInterrupted() const
{
    return _resultCode == SQLITE_INTERRUPT;
}

bool SqliteError::isConstraintViolation() const
{
    return _resultCode == SQLITE_CONSTRAINT;
}

bool SqliteError::isDiskFull() const
{
    return _resultCode == SQLITE_FULL;
}

bool SqliteError::isStorageRefusal() const
{
    return _resultCode == SQLITE_FULL || _resultCode == SQLITE_READONLY || _resultCode == SQLITE_IOERR
        || _resultCode == SQLITE_CANTOPEN;
}

QString durableWriteFailureText(const std::exception_ptr& failure)
{
    if (const SqliteError* error = failureAs<SqliteError>(failure)) {
        if (error->isDiskFull())
            return QStringLiteral("Not saved on this device: the disk is full.");
        if (error->isStorageRefusal())
            return QStringLiteral("Not saved on this device: its storage can't be written.");
    }
    return QStringLiteral("Not saved on this device.");
}

bool SqliteError::isBusy() const
{
    return _resultCode == SQLITE_BUSY || _resultCode == SQLITE_LOCKED;
}

} // namespace tolvik
