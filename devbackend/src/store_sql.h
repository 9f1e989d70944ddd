#pragma once

// Binding and reading helpers the stand-in's store files share.

#include "json_util.h"

#include <nlohmann/json.hpp>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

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
