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
    ASSERT_TRUE(QFile::setPermissions(picked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
    const QString copy = waitForTask(cache.stash(QStringLiteral("local_1_2"), QUrl::fromLocalFile(picked).toString()));
    EXPECT_EQ(copy, cache.folder() + QStringLiteral("/local_1_2__photo__1_.jpg"));
    // The copy is the sender's alone, whatever the picked file's mode.
    EXPECT_EQ(QFile(copy).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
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

// A sign-out's sweep: only copies a queued upload or an account's outbox file still names stay.
TEST_F(ChatOutboxCacheTest, ASweepKeepsOnlyTheCopiesAQueueStillNames)
{
    const QString queued = waitForTask(cache.stash(QStringLiteral("up_1"), source(QStringLiteral("a.png"), "a")));
    const QString named = waitForTask(cache.stash(QStringLiteral("local_9"), source(QStringLiteral("b.pdf"), "b")));
    waitForTask(cache.stash(QStringLiteral("local_3"), source(QStringLiteral("pasted.txt"), QByteArray(4096, 'x'))));
    waitForTask(cache.stash(QStringLiteral("local_4"), source(QStringLiteral("c.jpg"), "c")));
    ASSERT_EQ(copies().size(), 4);
    const QString queues = root.path() + QStringLiteral("/queues");
    QDir().mkpath(queues);
    QFile outbox(queues + QStringLiteral("/outbox_someone.json"));
    ASSERT_TRUE(outbox.open(QIODevice::WriteOnly));
    outbox.write(R"([{"id":"local_9","message":{"file_url":")" + named.toUtf8() + R"("}}])");
    outbox.close();

    EXPECT_EQ(waitForTask(cache.sweepExcept({queued}, queues)), 2);
    EXPECT_EQ(copies(), (QStringList{QStringLiteral("local_9__b.pdf"), QStringLiteral("up_1__a.png")}));
    // Nothing named any more: everything goes; a folder that is not there is no failure.
    QFile::remove(outbox.fileName());
    EXPECT_EQ(waitForTask(cache.sweepExcept({}, root.path() + QStringLiteral("/none"))), 2);
    EXPECT_TRUE(copies().isEmpty());
}

} // namespace
} // namespace tolvik::test
