// The stand-in's wallet ledger and the answers of its idempotent writes.
#include "json_util.h"
#include "store.h"
#include "store_sql.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

void Store::createWalletSchema()
{
    _db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS wallet_ledger (
  seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, user_id TEXT NOT NULL,
  currency TEXT NOT NULL, amount INTEGER NOT NULL, reason TEXT NOT NULL, team_id TEXT NOT NULL,
  row_json TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS wallet_ledger_user ON wallet_ledger (user_id, currency);
CREATE TABLE IF NOT EXISTS wallet_replays (
  user_id TEXT NOT NULL, key TEXT NOT NULL, record_json TEXT NOT NULL, PRIMARY KEY (user_id, key));
)SQL");
}

void Store::appendWalletRow(const QString& userId, const Json& row)
{
    const Json team = row.value("team_id", Json());
    storeExec(*_db,
              "INSERT INTO wallet_ledger (id, user_id, currency, amount, reason, team_id, row_json) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              jsonString(row, "id"), userId, jsonString(row, "currency"), qint64(row.value("amount", qint64(0))),
              jsonString(row, "reason"), team.is_string() ? fromStd(team.get<std::string>()) : QString(),
              StoreJsonText{row});
}

std::optional<Json> Store::walletRow(const QString& id)
{
    SQLite::Statement q = storeStatement(*_db, "SELECT row_json FROM wallet_ledger WHERE id = ?", id);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

void Store::replaceWalletRow(const Json& row)
{
    storeExec(*_db, "UPDATE wallet_ledger SET row_json = ? WHERE id = ?", StoreJsonText{row}, jsonString(row, "id"));
}

qint64 Store::walletBalance(const QString& userId, const QString& currency)
{
    SQLite::Statement q = storeStatement(
        *_db, "SELECT COALESCE(SUM(amount), 0) FROM wallet_ledger WHERE user_id = ? AND currency = ?", userId, currency);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

QList<QPair<QString, qint64>> Store::walletBalances(const QString& userId)
{
    SQLite::Statement q = storeStatement(*_db,
                                         "SELECT currency, SUM(amount), MIN(seq) AS first FROM wallet_ledger "
                                         "WHERE user_id = ? GROUP BY currency ORDER BY first",
                                         userId);
    QList<QPair<QString, qint64>> balances;
    while (q.executeStep())
        balances.append(qMakePair(QString::fromStdString(q.getColumn(0).getString()), q.getColumn(1).getInt64()));
    return balances;
}

QList<QPair<qint64, Json>> Store::walletRows(const QString& userId, const QString& teamAwardsOf, qint64 beforeSeq,
                                             int limit)
{
    const qint64 before = beforeSeq > 0 ? beforeSeq : std::numeric_limits<qint64>::max();
    SQLite::Statement q =
        teamAwardsOf.isEmpty()
            ? storeStatement(*_db,
                             "SELECT seq, row_json FROM wallet_ledger WHERE user_id = ? AND seq < ? "
                             "ORDER BY seq DESC LIMIT ?",
                             userId, before, qint64(limit))
            : storeStatement(*_db,
                             "SELECT seq, row_json FROM wallet_ledger WHERE team_id = ? AND reason IN ('award', 'award_reversed') "
                             "AND seq < ? ORDER BY seq DESC LIMIT ?",
                             teamAwardsOf, before, qint64(limit));
    QList<QPair<qint64, Json>> rows;
    while (q.executeStep())
        rows.append(qMakePair(q.getColumn(0).getInt64(), storeJson(q, 1)));
    return rows;
}

std::optional<Json> Store::walletReplay(const QString& userId, const QString& key)
{
    SQLite::Statement q =
        storeStatement(*_db, "SELECT record_json FROM wallet_replays WHERE user_id = ? AND key = ?", userId, key);
    if (!q.executeStep())
        return std::nullopt;
    return storeJson(q, 0);
}

void Store::putWalletReplay(const QString& userId, const QString& key, const Json& record)
{
    storeExec(*_db, "INSERT OR REPLACE INTO wallet_replays (user_id, key, record_json) VALUES (?, ?, ?)", userId, key,
              StoreJsonText{record});
}

} // namespace tolvik::devbackend
