#pragma once

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_media_store.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "database/chat/chat_database_schema.h"
#include "database/sqlite_db.h"
#include "support/wait_for_task.h"
#include "utils/time/instant.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tolvik::test {

// A fixed time written as the tests' ISO literals.
inline Instant chatDbAt(const char* text)
{
    return *parseIsoStrict(QString::fromUtf8(text));
}

// The ids of `items`, in order.
template <typename T>
QStringList chatDbIds(const QList<T>& items)
{
    QStringList out;
    for (const T& item : items)
        out.append(item.id);
    return out;
}

// A chat cache file in a fresh folder per test, reached through its own helper.
class ChatDbTest : public ::testing::Test
{
protected:
    QString path() const { return QDir(folder()).filePath(QStringLiteral("brisko_chat.db")); }
    // The folder of the file: a fresh temporary one unless a suite puts it elsewhere (a small disk).
    virtual QString folder() const { return _dir.path(); }

    ChatDatabaseHelper& helper()
    {
        if (!_helper) {
            const QString file = path();
            _helper = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        }
        return *_helper;
    }

    std::shared_ptr<SqliteDb> db() { return waitForTask(helper().database()); }

    // Writes a file at `version` whose tables are made by `script`, and closes it.
    void writeFixture(int version, const QString& script)
    {
        SqliteDb fixture;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [script](SqliteConnection& c, int) { c.executeScript(script); };
        waitForTask(fixture.open(path(), version, callbacks));
        waitForTask(fixture.close());
    }

    // The file at `version` as a new file of that version would have it.
    void writeCreatedAt(int version, const QString& extraScript = QString())
    {
        SqliteDb fixture;
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [extraScript](SqliteConnection& c, int v) {
            chat_schema::createDatabase(c, v);
            if (!extraScript.isEmpty())
                c.executeScript(extraScript);
        };
        waitForTask(fixture.open(path(), version, callbacks));
        waitForTask(fixture.close());
    }

    SqlRows query(const QString& sql, const QList<SqlValue>& params = {})
    {
        return waitForTask(db()->query(sql, params));
    }

    void exec(const QString& sql, const QList<SqlValue>& params = {}) { waitForTask(db()->execute(sql, params)); }

    qint64 scalar(const QString& sql, const QList<SqlValue>& params = {})
    {
        const SqlRows rows = query(sql, params);
        return rows.isEmpty() ? -1 : rows.rows.first().at(0).asInt64().value_or(-1);
    }

    // `table` comes from the tests' fixed names.
    QStringList columns(const QString& table)
    {
        QStringList out;
        for (const SqlRow& row : query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")")).rows)
            out.append(row.value(u"name").asText().value_or(QString()));
        return out;
    }

    QStringList notNullColumns(const QString& table)
    {
        QStringList out;
        for (const SqlRow& row : query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")")).rows) {
            if (row.value(u"notnull").asInt64().value_or(0) != 0)
                out.append(row.value(u"name").asText().value_or(QString()));
        }
        return out;
    }

    QStringList objectNames(const QString& type)
    {
        QStringList out;
        for (const SqlRow& row :
             query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                   {type})
                 .rows)
            out.append(row.at(0).asText().value_or(QString()));
        return out;
    }

    QStringList texts(const QString& sql, const QList<SqlValue>& params = {})
    {
        QStringList out;
        for (const SqlRow& row : query(sql, params).rows)
            out.append(row.at(0).asText().value_or(QStringLiteral("<null>")));
        return out;
    }

private:
    QTemporaryDir _dir;
    std::unique_ptr<ChatDatabaseHelper> _helper;
};

} // namespace tolvik::test
