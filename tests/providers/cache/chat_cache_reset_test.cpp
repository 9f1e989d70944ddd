#include "providers/cache/chat_cache_reset.h"

#include "database/chat/chat_database_helper.h"
#include "database/sqlite_db.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

qint64 chatCacheResetRows(ChatDatabaseHelper& chat, const QString& table)
{
    std::shared_ptr<SqliteDb> db = test::waitForTask(chat.database());
    return test::waitForTask(db->query(QStringLiteral("SELECT COUNT(*) FROM ") + table)).rows.first().at(0).asInt64().value_or(-1);
}

// The reset empties the signed-in account's own cache; signed out there is none to reset.
TEST(ChatCacheReset, ResetsTheWindowsAccountsCacheAndNothingSignedOut)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    EXPECT_THROW(test::waitForTask(resetWindowChatCache(window.state())), NotSignedInException);

    AccountSession& session = window.signIn(ada);
    std::shared_ptr<SqliteDb> db = test::waitForTask(session.chatDatabase().database());
    test::waitForTask(db->execute(QStringLiteral("INSERT INTO chat_sync_status VALUES ('r', 1, 1)")));
    ASSERT_EQ(chatCacheResetRows(session.chatDatabase(), QStringLiteral("chat_sync_status")), 1);

    test::waitForTask(resetWindowChatCache(window.state()));
    EXPECT_EQ(chatCacheResetRows(session.chatDatabase(), QStringLiteral("chat_sync_status")), 0);
}

} // namespace
} // namespace tolvik
