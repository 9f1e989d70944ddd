#include "services/chat/share/share_staging.h"

#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {

TEST(ChatShareStagingStoreTest, PayloadGoesOnceToItsOwnRoom)
{
    ChatShareStagingStore store;
    QSignalSpy staged(&store, &ChatShareStagingStore::staged);
    EXPECT_EQ(store.consumeFor(QStringLiteral("r1")), std::nullopt);

    store.stage(QStringLiteral("r1"), Json{{"type", "text"}, {"content", "first"}});
    store.stage(QStringLiteral("r2"), Json{{"type", "text"}, {"content", "second"}});
    EXPECT_EQ(staged.count(), 2);
    // The second stage replaced the first, room and all.
    EXPECT_FALSE(store.isPendingFor(QStringLiteral("r1")));
    EXPECT_EQ(store.consumeFor(QStringLiteral("r1")), std::nullopt);
    EXPECT_TRUE(store.isPendingFor(QStringLiteral("r2")));

    const std::optional<Json> taken = store.consumeFor(QStringLiteral("r2"));
    ASSERT_TRUE(taken);
    EXPECT_EQ((*taken)["content"], "second");
    EXPECT_EQ(store.consumeFor(QStringLiteral("r2")), std::nullopt);
    EXPECT_FALSE(store.isPendingFor(QStringLiteral("r2")));
    EXPECT_EQ(staged.count(), 2);
}

TEST(ShareDraftStoreTest, SavesClearsAndReportsAFailedRemovalOnlyWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
        ShareDraftStore::clear(true, &prefs); // never written: fine
        ShareDraftStore::save(Json{{"type", "url"}, {"content", "https://x.test"}}, &prefs);
        EXPECT_EQ(prefs.getString(QString::fromLatin1(ShareDraftStore::kKey)),
                  QStringLiteral("{\"type\":\"url\",\"content\":\"https://x.test\"}"));
        ShareDraftStore::clear(true, &prefs);
        EXPECT_FALSE(prefs.contains(QString::fromLatin1(ShareDraftStore::kKey)));
    }

    // A store whose file cannot be written: its parent is a plain file.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences broken(dir.filePath(QStringLiteral("blocker/prefs.json")));
    ShareDraftStore::save(Json{{"type", "text"}}, &broken);
    EXPECT_NO_THROW(ShareDraftStore::clear(false, &broken));
    try {
        ShareDraftStore::clear(true, &broken);
        ADD_FAILURE() << "a failed removal was reported as done";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The share draft could not be deleted");
    }
}

} // namespace tolvik
