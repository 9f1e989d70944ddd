#pragma once

#include "database/sql_rows.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tolvik {
class SqliteConnection;
}

namespace tolvik::chat_db_owner {

// The cache's owner as recorded in cache_meta, and whether it may hold
// another account's rows.
struct ChatOwnerRecord
{
    std::optional<QString> owner;
    bool shared = false;
};

// On the worker, inside a body.
ChatOwnerRecord readChatOwnerRecord(SqliteConnection& c);

} // namespace tolvik::chat_db_owner

namespace tolvik::chat_db {

// How the chat cache stores values: times as the wire's UTC text, flags as 1
// and 0, lists and maps as JSON text.
SqlValue textOrNull(const std::optional<QString>& text);
SqlValue timeOrNull(const std::optional<Instant>& at);
SqlValue jsonText(const Json& value);
SqlValue flag(bool value);
SqlValue flagOrNull(const std::optional<bool>& value);

// A JSON value as stored: booleans as 1 and 0, arrays and objects as JSON text.
SqlValue fromJson(const Json& value);
// A stored value as JSON: text, integer, double or null (blobs read as null).
Json toJson(const SqlValue& value);
bool isOne(const SqlValue& value);
// NULL gives an empty list; text holding a JSON array gives its elements as
// text; anything else an empty list.
QStringList decodeStringList(const SqlValue& value);
// "?" repeated `count` times, joined by `separator`.
QString placeholders(qsizetype count, const QString& separator = QStringLiteral(","));
// Logs a swallowed failure of a chat database operation.
void logFailure(const QString& lead, const std::exception& error, const QString& tail = QString());
// Every column of the row under its name.
Json rowToJson(const SqlRow& row, const QStringList& columns);

// The stored row is what writing `written` (column, value) leaves: every column it names holds
// that value and every other is empty, as a replacing write empties the columns it does not name.
// `columnIndex` gives each column's place in the stored rows.
bool storedRowHolds(const SqlRow& stored, const QHash<QString, int>& columnIndex,
                    const QList<QPair<QString, SqlValue>>& written);

} // namespace tolvik::chat_db
