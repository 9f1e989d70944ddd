#include "services/chat/outbox/chat_outbox_cache.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace tolvik::test {
namespace {

class ChatOutboxCacheTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    ChatOutboxCache cache{root.path() + QStringLiteral("/chat_outbox")};

    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = root.path() + QStringLiteral("/picked/") + name;
        QDir().mkpath(root.path() + QStringLiteral("/picked"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    QStringList copies() const { return QDir(cache.folder()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(ChatOutboxCacheTest, StashCopiesOnceUnderASafeNameThatOutlivesTheSource)
{
    const QString picked = source(QStringLiteral("photo (1).jpg"), "jpeg bytes");
    const QString copy = waitForTask(cache.stash(QStringLiteral("local_1_2"), QUrl::fromLocalFile(picked).toString()));
    EXPECT_EQ(copy, cache.folder() + QStringLiteral("/local_1_2__photo__1_.jpg"));
    QFile::remove(picked);
    QFile stashed(copy);
    ASSERT_TRUE(stashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(stashed.readAll(), "jpeg bytes");

    // Same length already there: no second copy; a path inside the folder is taken as it is.
    const QString again = source(QStringLiteral("photo (1).jpg"), "JPEG BYTES");
    EXPECT_EQ(waitForTask(cache.stash(QStringLiteral("local_1_2"), again)), copy);
    EXPECT_EQ(waitForTask(cache.stash(QStringLiteral("other"), copy)), copy);
    EXPECT_EQ(copies(), QStringList{QStringLiteral("local_1_2__photo__1_.jpg")});
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "jpeg bytes");
}

TEST_F(ChatOutboxCacheTest, MissingSourcesPassThroughAndEvictTakesOnlyThatMessagesCopies)
{
    const QString missing = root.path() + QStringLiteral("/nowhere.png");
    EXPECT_EQ(waitForTask(cache.stash(QStringLiteral("m"), missing)), missing);
    EXPECT_FALSE(QDir(cache.folder()).exists());

    waitForTask(cache.stash(QStringLiteral("m1"), source(QStringLiteral("a.png"), "a")));
    waitForTask(cache.stash(QStringLiteral("m1"), source(QStringLiteral("b.m4a"), "b")));
    waitForTask(cache.stash(QStringLiteral("m10"), source(QStringLiteral("c.png"), "c")));
    waitForTask(cache.evict(QStringLiteral("m1")));
    EXPECT_EQ(copies(), QStringList{QStringLiteral("m10__c.png")});
}

} // namespace
} // namespace tolvik::test
