#include "services/users/user_cache_helper.h"

#include "database/sqlite_connection.h"
#include "database/sqlite_db.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

namespace tolvik {

namespace {

User userCacheRowUser(const SqlRow& row)
{
    const QString text = row.value(u"json_data").asText().value_or(QString());
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object())
        throw UserFormatError("a cached user is not a JSON object");
    return User::fromJson(*json);
}

} // namespace

void UserCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QStringLiteral("CREATE TABLE users ("
                              "id TEXT NOT NULL, owner_id TEXT NOT NULL, json_data TEXT NOT NULL, "
                              "updated_at TEXT NOT NULL, PRIMARY KEY (id, owner_id))"));
}

void UserCacheHelper::onUpgradeDb(SqliteConnection&, int, int) const
{
}

QCoro::Task<QList<User>> UserCacheHelper::getRecentUsers()
{
    const QString ownerId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    QList<SqlValue> params{SqlValue(ownerId), SqlValue(kMaxRows)};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT json_data FROM users WHERE owner_id = ? ORDER BY updated_at DESC LIMIT ?"), std::move(params));
    QList<User> users;
    users.reserve(rows.rows.size());
    for (const SqlRow& row : rows.rows)
        users.append(userCacheRowUser(row));
    co_return users;
}

QCoro::Task<std::optional<User>> UserCacheHelper::getUser(QString id)
{
    const QString ownerId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    QList<SqlValue> params{SqlValue(id), SqlValue(ownerId)};
    const SqlRows rows = co_await db->query(
        QStringLiteral("SELECT json_data FROM users WHERE id = ? AND owner_id = ? LIMIT 1"), std::move(params));
    if (rows.rows.isEmpty())
        co_return std::nullopt;
    co_return userCacheRowUser(rows.rows.first());
}

QCoro::Task<std::map<QString, User>> UserCacheHelper::getUsers(QStringList ids)
{
    const QString ownerId = CacheDatabaseHelper::userId();
    std::map<QString, User> found;
    if (ids.isEmpty())
        co_return found;
    SqliteDb* db = co_await database();
    for (qsizetype start = 0; start < ids.size(); start += kIdChunk) {
        const QStringList chunk = ids.mid(start, kIdChunk);
        QStringList marks;
        QList<SqlValue> params{SqlValue(ownerId)};
        for (const QString& id : chunk) {
            marks.append(QStringLiteral("?"));
            params.append(SqlValue(id));
        }
        const SqlRows rows = co_await db->query(
            QStringLiteral("SELECT id, json_data FROM users WHERE owner_id = ? AND id IN (") + marks.join(QLatin1Char(','))
                + QLatin1Char(')'),
            std::move(params));
        for (const SqlRow& row : rows.rows) {
            const QString id = row.value(u"id").asText().value_or(QString());
            found.insert_or_assign(id, userCacheRowUser(row));
        }
    }
    co_return found;
}

QCoro::Task<void> UserCacheHelper::saveUser(User user)
{
    QList<User> one;
    one.append(std::move(user));
    co_await saveUsers(std::move(one));
}

QCoro::Task<void> UserCacheHelper::saveUsers(QList<User> users)
{
    const QString ownerId = CacheDatabaseHelper::userId();
    if (users.isEmpty())
        co_return;
    const QString savedAt = toLocalDateTime(Clock::instance().now()).toString(Qt::ISODateWithMs);
    QList<SqlStatement> statements;
    for (const User& user : users) {
        statements.append(SqlStatement{
            QStringLiteral("INSERT OR REPLACE INTO users (id, owner_id, json_data, updated_at) VALUES (?, ?, ?, ?)"),
            {SqlValue(user.id), SqlValue(ownerId), SqlValue(toJsonString(user.toJson())), SqlValue(savedAt)}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

} // namespace tolvik
