#include "services/computers/terminal_screen_cache.h"

#include "services/account/account_cleanup.h"

#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

SavedScreen screenOf(const QString& cursor)
{
    return SavedScreen{QStringLiteral("hello\r\n"), cursor, 80, 24};
}

class TerminalScreenCacheTest : public ::testing::Test
{
protected:
    QString fileOf(const QString& owner, const QString& id) const
    {
        return dir.path() + QStringLiteral("/terminal_screens/") + owner + QLatin1Char('/') + id + QStringLiteral(".json");
    }
    void writeFile(const QString& owner, const QString& id, const QByteArray& text) const
    {
        QDir().mkpath(dir.path() + QStringLiteral("/terminal_screens/") + owner);
        QFile file(fileOf(owner, id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QStringList filesOf(const QString& owner) const
    {
        return QDir(dir.path() + QStringLiteral("/terminal_screens/") + owner).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    TerminalScreenCache cache{dir.path()};
};

TEST_F(TerminalScreenCacheTest, ASavedScreenIsReadBackByAFreshCacheInTheFileFormat)
{
    test::waitForTask(cache.warm(QStringLiteral("u1")));
    test::waitForTask(cache.save(QStringLiteral("u1"), QStringLiteral("e1"), screenOf(QStringLiteral("5-1"))));
    EXPECT_EQ(cache.peek(QStringLiteral("u1"), QStringLiteral("e1")), screenOf(QStringLiteral("5-1")));

    QFile file(fileOf(QStringLiteral("u1"), QStringLiteral("e1")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(R"({"v":2,"screen":"hello\r\n","cursor":"5-1","cols":80,"rows":24})"));
    // A screen is what a person's terminal showed: the owner's alone.
    EXPECT_EQ(file.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFile(dir.path() + QStringLiteral("/terminal_screens/u1")).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);

    TerminalScreenCache reopened(dir.path());
    EXPECT_FALSE(reopened.peek(QStringLiteral("u1"), QStringLiteral("e1"))) << "nothing before warm";
    test::waitForTask(reopened.warm(QStringLiteral("u1")));
    EXPECT_EQ(reopened.peek(QStringLiteral("u1"), QStringLiteral("e1")), screenOf(QStringLiteral("5-1")));
    EXPECT_FALSE(reopened.peek(QStringLiteral("u2"), QStringLiteral("e1"))) << "another owner sees none";
    EXPECT_FALSE(reopened.peek(std::nullopt, QStringLiteral("e1")));
}

TEST_F(TerminalScreenCacheTest, UnsafeExecutionIdsAreNeitherKeptNorWritten)
{
    test::waitForTask(cache.warm(QStringLiteral("u1")));
    const QString ids[] = {QStringLiteral("a.b"), QStringLiteral("a/b"), QStringLiteral("a b"), QString(65, QLatin1Char('x')),
                           QString()};
    for (const QString& id : ids) {
        test::waitForTask(cache.save(QStringLiteral("u1"), id, screenOf(QStringLiteral("1-0"))));
        EXPECT_FALSE(cache.peek(QStringLiteral("u1"), id)) << id.toStdString();
    }
    EXPECT_TRUE(filesOf(QStringLiteral("u1")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/terminal_screens/a"))) << "no path escapes its folder";

    const QString longest(64, QLatin1Char('x'));
    test::waitForTask(cache.save(QStringLiteral("u1"), longest, screenOf(QStringLiteral("1-0"))));
    EXPECT_TRUE(cache.peek(QStringLiteral("u1"), longest));
}

TEST_F(TerminalScreenCacheTest, AnOwnerIdThatIsNotAPathPartKeepsScreensInMemoryOnly)
{
    test::waitForTask(cache.warm(QStringLiteral("../u1")));
    test::waitForTask(cache.save(QStringLiteral("../u1"), QStringLiteral("e1"), screenOf(QStringLiteral("1-0"))));
    EXPECT_TRUE(cache.peek(QStringLiteral("../u1"), QStringLiteral("e1")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/terminal_screens")));
}

TEST_F(TerminalScreenCacheTest, TheNinthSaveDropsTheOldestFromDiskAndMemory)
{
    test::waitForTask(cache.warm(QStringLiteral("u1")));
    for (int i = 0; i < 8; ++i)
        test::waitForTask(cache.save(QStringLiteral("u1"), QStringLiteral("e%1").arg(i), screenOf(QStringLiteral("1-0"))));
    // Saving the oldest again makes it the newest: e1 is now the oldest.
    test::waitForTask(cache.save(QStringLiteral("u1"), QStringLiteral("e0"), screenOf(QStringLiteral("2-0"))));
    test::waitForTask(cache.save(QStringLiteral("u1"), QStringLiteral("e8"), screenOf(QStringLiteral("1-0"))));

    const QStringList files = filesOf(QStringLiteral("u1"));
    EXPECT_EQ(files.size(), TerminalScreenCache::kMaxScreens);
    EXPECT_FALSE(files.contains(QStringLiteral("e1.json")));
    EXPECT_TRUE(files.contains(QStringLiteral("e0.json")));
    EXPECT_TRUE(files.contains(QStringLiteral("e8.json")));
    EXPECT_FALSE(cache.peek(QStringLiteral("u1"), QStringLiteral("e1")));
    EXPECT_EQ(cache.peek(QStringLiteral("u1"), QStringLiteral("e0"))->cursor, QStringLiteral("2-0"));
}

TEST_F(TerminalScreenCacheTest, WarmSkipsFilesOfAnotherVersionOrShape)
{
    writeFile(QStringLiteral("u1"), QStringLiteral("v1"), R"({"v":1,"screen":"x","cursor":"1-0"})");
    writeFile(QStringLiteral("u1"), QStringLiteral("numeric"), R"({"v":2,"screen":"x","cursor":5})");
    writeFile(QStringLiteral("u1"), QStringLiteral("broken"), R"({"v":2,"screen":)");
    writeFile(QStringLiteral("u1"), QStringLiteral("array"), R"([2])");
    writeFile(QStringLiteral("u1"), QStringLiteral("sizeless"), R"({"v":2,"screen":"x","cursor":"1-0"})");
    writeFile(QStringLiteral("u1"), QStringLiteral("floaty"), R"({"v":2,"screen":"x","cursor":"1-0","cols":80.5,"rows":"24"})");
    test::waitForTask(cache.warm(QStringLiteral("u1")));

    for (const char* id : {"v1", "numeric", "broken", "array"})
        EXPECT_FALSE(cache.peek(QStringLiteral("u1"), QString::fromLatin1(id))) << id;
    const std::optional<SavedScreen> sizeless = cache.peek(QStringLiteral("u1"), QStringLiteral("sizeless"));
    ASSERT_TRUE(sizeless);
    EXPECT_FALSE(sizeless->cols);
    EXPECT_FALSE(sizeless->rows);
    const std::optional<SavedScreen> floaty = cache.peek(QStringLiteral("u1"), QStringLiteral("floaty"));
    ASSERT_TRUE(floaty);
    EXPECT_FALSE(floaty->cols);
    EXPECT_FALSE(floaty->rows);
}

TEST_F(TerminalScreenCacheTest, AfterClearAllNothingIsFoundAndALateSaveOfTheOldOwnerWritesNothing)
{
    test::waitForTask(cache.warm(QStringLiteral("u1")));
    test::waitForTask(cache.save(QStringLiteral("u1"), QStringLiteral("e1"), screenOf(QStringLiteral("1-0"))));
    test::waitForTask(cache.clearAll());

    EXPECT_FALSE(cache.peek(QStringLiteral("u1"), QStringLiteral("e1")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/terminal_screens")));
    // A debounced save that fires after sign-out.
    test::waitForTask(cache.save(QStringLiteral("u1"), QStringLiteral("e2"), screenOf(QStringLiteral("2-0"))));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/terminal_screens"))) << "the folder is not recreated";
    EXPECT_FALSE(cache.peek(QStringLiteral("u1"), QStringLiteral("e2")));

    test::waitForTask(cache.warm(QStringLiteral("u1")));
    EXPECT_FALSE(cache.peek(QStringLiteral("u1"), QStringLiteral("e1")));
    EXPECT_FALSE(cache.peek(QStringLiteral("u1"), QStringLiteral("e2")));
}

TEST_F(TerminalScreenCacheTest, AWarmForAnotherOwnerWinsOverASlowerOne)
{
    writeFile(QStringLiteral("u1"), QStringLiteral("e1"), TerminalScreenCache::encode(screenOf(QStringLiteral("1-0"))));
    writeFile(QStringLiteral("u2"), QStringLiteral("e2"), TerminalScreenCache::encode(screenOf(QStringLiteral("2-0"))));
    QCoro::Task<void> first = cache.warm(QStringLiteral("u1"));
    test::waitForTask(cache.warm(QStringLiteral("u2")));
    test::waitForTask(std::move(first));
    EXPECT_EQ(cache.owner(), QStringLiteral("u2"));
    EXPECT_FALSE(cache.peek(QStringLiteral("u2"), QStringLiteral("e1"))) << "u1's screen never lands in u2's memory";
    EXPECT_TRUE(cache.peek(QStringLiteral("u2"), QStringLiteral("e2")));
}

// The session's cache can go while a save's write or a warm's read still runs: they finish
// without touching it, and what the write began still lands whole.
TEST_F(TerminalScreenCacheTest, ACacheDestroyedWhileItsFilesAreReadOrWrittenIsNotTouchedAfter)
{
    writeFile(QStringLiteral("u2"), QStringLiteral("e9"),
              QByteArray(R"({"v":2,"screen":"x","cursor":"1-1","cols":80,"rows":24})"));
    auto doomed = std::make_unique<TerminalScreenCache>(dir.path());
    test::waitForTask(doomed->warm(QStringLiteral("u1")));
    QCoro::Task<void> saving = doomed->save(QStringLiteral("u1"), QStringLiteral("e1"), screenOf(QStringLiteral("2-1")));
    QCoro::Task<void> warming = std::make_unique<TerminalScreenCache>(dir.path())->warm(QStringLiteral("u2"));
    doomed.reset();
    test::waitForTask(std::move(saving));
    test::waitForTask(std::move(warming));

    TerminalScreenCache reopened(dir.path());
    test::waitForTask(reopened.warm(QStringLiteral("u1")));
    EXPECT_EQ(reopened.peek(QStringLiteral("u1"), QStringLiteral("e1")), screenOf(QStringLiteral("2-1")));
}

TEST(TerminalScreenCacheSignOut, SignOutDeletesTheScreensEvenWithoutACacheThisRun)
{
    const QString root = TerminalScreenCache::defaultRoot();
    {
        TerminalScreenCache earlierRun(root);
        test::waitForTask(earlierRun.warm(QStringLiteral("u1")));
        test::waitForTask(earlierRun.save(QStringLiteral("u1"), QStringLiteral("e1"), screenOf(QStringLiteral("1-0"))));
    }
    ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/terminal_screens/u1/e1.json")));
    AccountSlots slots;
    AccountSlots::registerBuiltIns(slots);
    test::waitForTask(slots.run(AccountSlot::TerminalScreenCacheClear, {QStringLiteral("u1"), std::nullopt}));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/terminal_screens")));
}

} // namespace
} // namespace tolvik
