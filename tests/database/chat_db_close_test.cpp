#include "chat_db_test_support.h"
#include "support/open_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolvik {
namespace {

class ChatDbClose : public test::ChatDbTest
{
};

// A written file holds the database, its -wal and -shm open; close() lets all three go while the
// helper lives, and what is asked afterwards answers empty without opening the file again.
TEST_F(ChatDbClose, CloseLetsTheFileAndItsWalAndShmGoAndNothingReopensIt)
{
    test::waitForTask(helper().bindOwner(QStringLiteral("ada")));
    test::waitForTask(helper().drafts().saveDraft(QStringLiteral("room-1"), QStringLiteral("half a thought")));
    const QStringList openBefore = test::openFilesUnder(path());
    EXPECT_TRUE(openBefore.contains(path())) << openBefore.join(u' ').toStdString();
    EXPECT_TRUE(openBefore.contains(path() + QStringLiteral("-wal"))) << openBefore.join(u' ').toStdString();
    EXPECT_TRUE(openBefore.contains(path() + QStringLiteral("-shm"))) << openBefore.join(u' ').toStdString();

    test::waitForTask(helper().close());
    EXPECT_TRUE(helper().isClosed());
    EXPECT_EQ(test::openFilesUnder(path()), QStringList{});

    // Stores answer their empty values; the helper's own file call says it is closed.
    EXPECT_EQ(test::waitForTask(helper().drafts().getDraft(QStringLiteral("room-1"))), std::nullopt);
    test::waitForTask(helper().drafts().saveDraft(QStringLiteral("room-2"), QStringLiteral("too late")));
    try {
        test::waitForTask(helper().database());
        ADD_FAILURE() << "a closed helper handed out its file";
    } catch (const SqliteError& error) {
        EXPECT_TRUE(error.isClosed());
    }
    EXPECT_EQ(test::openFilesUnder(path()), QStringList{});
    test::waitForTask(helper().close()); // a second close does nothing

    // What was written before the close is in the file for the next helper over it.
    ChatDatabaseHelper next([file = path()] { return file; });
    const auto draft = test::waitForTask(next.drafts().getDraft(QStringLiteral("room-1")));
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->draftText, QStringLiteral("half a thought"));
    EXPECT_EQ(test::waitForTask(next.drafts().getDraft(QStringLiteral("room-2"))), std::nullopt);
}

// Closing a helper that never opened its file does not create it; closing while the first open
// is under way leaves nothing open once the close completes.
TEST_F(ChatDbClose, CloseNeverOpensTheFileAndWinsOverAnOpenUnderWay)
{
    test::waitForTask(helper().close());
    EXPECT_FALSE(QFile::exists(path()));

    ChatDatabaseHelper opening([file = path()] { return file; });
    auto open = opening.database(); // the first open is in the air
    test::waitForTask(opening.close());
    EXPECT_EQ(test::openFilesUnder(path()), QStringList{});
    try {
        test::waitForTask(std::move(open));
        ADD_FAILURE() << "an open that lost to the close handed out its file";
    } catch (const SqliteError& error) {
        EXPECT_TRUE(error.isClosed());
    }
    EXPECT_EQ(test::openFilesUnder(path()), QStringList{});
}

} // namespace
} // namespace tolvik
