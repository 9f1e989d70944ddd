#pragma once

// Binding and reading helpers the stand-in's store files share.

#include "json_util.h"

#include <nlohmann/json.hpp>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QString>

#include <string>

namespace tolvik::devbackend {

inline void storeBind(SQLite::Statement& statement, int index, const QString& value)
{
    statement.bind(index, value.toStdString());
}

inline void storeBind(SQLite::Statement& statement, int index, qint64 value)
{
    statement.bind(index, static_cast<int64_t>(value));
}

inline void storeBindOptional(SQLite::Statement& statement, int index, const QString& value)
{
    if (value.isEmpty())
        statement.bind(index);
    else
        statement.bind(index, value.toStdString());
}

inline void storeBindJson(SQLite::Statement& statement, int index, const Json& value)
{
    statement.bind(index, value.dump());
}

// Values that bind other than as plain text or a whole number.
struct StoreOptionalText // NULL when empty
{
    const QString& text;
};
struct StoreJsonText // the JSON's text
{
    const Json& json;
};
struct StoreBlob
{
    const QByteArray& bytes;
};

inline void storeBind(SQLite::Statement& statement, int index, StoreOptionalText value)
{
    storeBindOptional(statement, index, value.text);
}

inline void storeBind(SQLite::Statement& statement, int index, StoreJsonText value)
{
    storeBindJson(statement, index, value.json);
}

inline void storeBind(SQLite::Statement& statement, int index, StoreBlob value)
{
    statement.bind(index, value.bytes.constData(), int(value.bytes.size()));
}

// `sql` prepared with `values` bound to its parameters in order.
template <typename... Values>
SQLite::Statement storeStatement(SQLite::Database& db, const std::string& sql, const Values&... values)
{
    SQLite::Statement statement(db, sql);
    int index = 0;
    (storeBind(statement, ++index, values), ...);
    return statement;
}

// Runs a statement that returns no rows; how many rows it changed.
template <typename... Values>
int storeExec(SQLite::Database& db, const std::string& sql, const Values&... values)
{
    return storeStatement(db, sql, values...).exec();
}

inline QString storeText(SQLite::Statement& statement, int column)
{
    const auto value = statement.getColumn(column);
    return value.isNull() ? QString() : fromStd(value.getString());
}

inline qint64 storeInt(SQLite::Statement& statement, int column)
{
    return static_cast<qint64>(statement.getColumn(column).getInt64());
}

inline Json storeJson(SQLite::Statement& statement, int column)
{
    const auto value = statement.getColumn(column);
    if (value.isNull())
        return Json();
    Json parsed = Json::parse(value.getString(), nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

} // namespace tolvik::devbackend
