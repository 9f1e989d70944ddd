#pragma once

#include <QString>

#include <stdexcept>

namespace tolvik {

// A failure reported by SQLite (or a misuse of SqliteDb), with SQLite's primary
// and extended result codes. Classify by code, not by message text.
class SqliteError : public std::runtime_error
{
public:
    SqliteError(int resultCode, int extendedCode, const QString& message);

    // A misuse of the API (closed database, wrong parameter count...).
    static SqliteError misuse(const QString& message);

    int resultCode() const { return _resultCode; }
    int extendedCode() const { return _extendedCode; }
    QString message() const { return _message; }

    // ALTER TABLE ADD COLUMN of a column that is already there: a migration that
    // adds a column can treat this as done.
    bool isDuplicateColumn() const { return _duplicateColumn; }
    bool isConstraintViolation() const;
    bool isBusy() const;

private:
    int _resultCode;
    int _extendedCode;
    QString _message;
    bool _duplicateColumn = false;
};

} // namespace tolvik
