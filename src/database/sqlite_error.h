#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace tolvik {

// A failure reported by SQLite (or a misuse of SqliteDb), with SQLite's primary
// and extended result codes. Classify by code, not by message text.
class SqliteError : public std::runtime_error
{
public:
    SqliteError(int resultCode, int extendedCode, const QString& message);

    // A misuse of the API (a database not open, wrong parameter count...).
    static SqliteError misuse(const QString& message);
    // A call made after its database was shut down, or still waiting when the
    // shutdown's time ran out: it never ran.
    static SqliteError closed();

    int resultCode() const { return _resultCode; }
    int extendedCode() const { return _extendedCode; }
    QString message() const { return _message; }

    // ALTER TABLE ADD COLUMN of a column that is already there: a migration that
    // adds a column can treat this as done.
    bool isDuplicateColumn() const { return _duplicateColumn; }
    bool isConstraintViolation() const;
    bool isBusy() const;
    bool isClosed() const { return _closed; }
    // Cut short by an interrupt (a shutdown whose time ran out).
    bool isInterrupted() const;
    // The disk is full (SQLITE_FULL).
    bool isDiskFull() const;
    // The storage refused the write: a full disk, a read-only file or folder, or an I/O error.
    // Nothing of the write was kept.
    bool isStorageRefusal() const;

private:
    int _resultCode;
    int _extendedCode;
    QString _message;
    bool _duplicateColumn = false;
    bool _closed = false;
};

// Why a durable write failed, in words for the person who made the change: a full disk or a
// storage that can't be written, else the general "couldn't be saved on this device".
QString durableWriteFailureText(const std::exception_ptr& failure);

} // namespace tolvik
