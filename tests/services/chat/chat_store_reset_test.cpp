#include "services/chat/chat_storage_reset.h"

#include "database/chat/chat_database_helper.h"
#include "database/sqlite_db.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

class ChatStoreReset : public ::testing::Test
{
protected:
    ChatStoreReset()
        : _prefs(_dir.filePath(QStringLiteral("prefs.json")))
    {
        const QString file = _dir.filePath(QStringLiteral("brisko_chat.db"));
        _chat = std::make_unique<ChatDatabaseHelper>([file] { return file; });
    }

    void exec(const QString& sql)
    {
        std::shared_ptr<SqliteDb> db = test::waitForTask(_chat->database());
        test::waitForTask(db->execute(sql));
    }
    qint64 count(const QString& table)
    {
        std::shared_ptr<SqliteDb> db = test::waitForTask(_chat->database());
        return test::waitForTask(db->query(QStringLiteral("SELECT COUNT(*) FROM ") + table)).rows.first().at(0).asInt64().value_or(-1);
    }

    QTemporaryDir _dir;
    Preferences _prefs;
    std::unique_ptr<ChatDatabaseHelper> _chat;
    test::RecordingAnalytics _analytics;
};

TEST_F(ChatStoreReset, UserResetKeepsUnsentWorkAndDropsSyncedHistory)
{
    exec(QStringLiteral("INSERT INTO messages (id, room_id, content, created_at, message_type, status) VALUES "
                        "('sent', 'r', 'x', 't', 'text', 'sent'), ('nostatus', 'r', 'x', 't', 'text', NULL), "
                        "('p', 'r', 'x', 't', 'text', 'pending'), ('f', 'r', 'x', 't', 'text', 'failed')"));
    exec(QStringLiteral("INSERT INTO group_receipt_cache VALUES ('r', 'm', 'read', '[]', 't')"));
    exec(QStringLiteral("INSERT INTO chat_sync_status VALUES ('r', 1, 1)"));
    exec(QStringLiteral("INSERT INTO chat_drafts (chat_id, draft_text, updated_at) VALUES ('r', 'd', 't')"));
    exec(QStringLiteral("INSERT INTO chat_read_state (chat_id, last_read_seq, updated_at) VALUES ('r', 3, 't')"));
    exec(QStringLiteral("INSERT INTO cache_meta VALUES ('owner_user_id', 'me')"));
    _prefs.setBool(QStringLiteral("isar_migration_v1"), true);
    _prefs.setInt(QStringLiteral("isar_migration_cursor_anything.at-all"), 4);
    _prefs.setBool(QStringLiteral("isar_migration_v2"), true);
    _prefs.setString(QStringLiteral("isar_legacy_delete_after_ms"), QStringLiteral("1"));

    test::waitForTask(ChatStorageReset::resetChatCache(*_chat, _prefs, _analytics));

    EXPECT_EQ(count(QStringLiteral("messages")), 2);
    EXPECT_EQ(count(QStringLiteral("group_receipt_cache")), 0);
    EXPECT_EQ(count(QStringLiteral("chat_sync_status")), 0);
    EXPECT_EQ(count(QStringLiteral("chat_drafts")), 1);
    EXPECT_EQ(count(QStringLiteral("chat_read_state")), 1);
    EXPECT_EQ(count(QStringLiteral("cache_meta")), 1);
    QStringList keys = _prefs.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList{"isar_migration_v2"});
    EXPECT_EQ(_analytics.events(), QStringList{"user_invoked_reset_cache"});
}

TEST_F(ChatStoreReset, AFailedDatabaseClearLeavesPreferencesAndSendsNothing)
{
    exec(QStringLiteral("DROP TABLE group_receipt_cache"));
    _prefs.setBool(QStringLiteral("isar_migration_v1"), true);
    EXPECT_ANY_THROW(test::waitForTask(ChatStorageReset::resetChatCache(*_chat, _prefs, _analytics)));
    EXPECT_TRUE(_prefs.contains(QStringLiteral("isar_migration_v1")));
    EXPECT_TRUE(_analytics.events().isEmpty());
}

TEST_F(ChatStoreReset, SyncMarksAreClearedOncePerBuild)
{
    const QString build = QStringLiteral("1.4.2+118");
    EXPECT_EQ(ChatStorageReset::buildResetKey(build), QStringLiteral("chat_cache_reset_for_build_1.4.2+118"));
    exec(QStringLiteral("INSERT INTO chat_sync_status VALUES ('r', 1, 1)"));
    test::waitForTask(ChatStorageReset::resetSyncForBuild(build, *_chat, _prefs));
    EXPECT_EQ(count(QStringLiteral("chat_sync_status")), 0);

    exec(QStringLiteral("INSERT INTO chat_sync_status VALUES ('r', 1, 1)"));
    test::waitForTask(ChatStorageReset::resetSyncForBuild(build, *_chat, _prefs));
    EXPECT_EQ(count(QStringLiteral("chat_sync_status")), 1);

    test::waitForTask(ChatStorageReset::resetSyncForBuild(QStringLiteral("1.4.3+119"), *_chat, _prefs));
    EXPECT_EQ(count(QStringLiteral("chat_sync_status")), 0);
    EXPECT_EQ(_prefs.getBool(QStringLiteral("chat_cache_reset_for_build_1.4.2+118")), true);
}

} // namespace tolvik
