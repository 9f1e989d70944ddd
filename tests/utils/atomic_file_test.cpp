#include "utils/files/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tolvik {
namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

unsigned modeOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return unsigned(st.st_mode & 07777);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(AtomicFile, WritesCreateFoldersReplaceTheTargetAndLeaveNoTemporaries)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a/b/state.json";
    ASSERT_TRUE(AtomicFile::write(path, "first", 0600));
    EXPECT_EQ(readAll(path), QByteArray("first"));
    EXPECT_EQ(modeOf(path), 0600u);

    ASSERT_TRUE(AtomicFile::write(path, "second, longer", 0600));
    EXPECT_EQ(readAll(path), QByteArray("second, longer"));
    ASSERT_TRUE(AtomicFile::write(path, "", 0600));
    EXPECT_EQ(readAll(path), QByteArray(""));
    EXPECT_EQ(entriesOf(dir.path() + "/a/b"), QStringList{"state.json"});
}

TEST(AtomicFile, LeftoversOfKilledWritesAreRemovedAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/queue.json";
    ASSERT_TRUE(AtomicFile::write(path, "kept"));
    // What a write killed before its rename leaves, beside files that only look alike.
    for (const char* name : {".queue.json.tmp-abc", ".queue.json.tmp-9z", ".other.json.tmp-abc", "queue.json.tmp-x",
                             ".queue.json.tmp", ".queue.jsonXtmp-1"}) {
        QFile file(dir.path() + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half");
    }
    EXPECT_EQ(AtomicFile::removeLeftovers(path), 2);
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{".other.json.tmp-abc", ".queue.json.tmp", ".queue.jsonXtmp-1",
                                                  "queue.json", "queue.json.tmp-x"}));
    EXPECT_EQ(readAll(path), QByteArray("kept"));
    EXPECT_EQ(AtomicFile::removeLeftovers(dir.path() + "/missing/none.json"), 0);
}

TEST(AtomicFile, ModeIsExactWhenGivenAndKeptWhenNot)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/f";
    ASSERT_TRUE(AtomicFile::write(path, "x", 0640));
    EXPECT_EQ(modeOf(path), 0640u);
    ASSERT_TRUE(AtomicFile::write(path, "y"));
    EXPECT_EQ(modeOf(path), 0640u) << "a replaced file keeps its mode";
    ASSERT_TRUE(AtomicFile::write(path, "z", 0600));
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST(AtomicFile, AFailedWriteKeepsNothingHalfDone)
{
    QTemporaryDir dir;
    // The target is a folder: the rename must fail, and the temporary go away.
    const QString path = dir.path() + "/taken";
    ASSERT_TRUE(QDir().mkpath(path + "/inner"));
    EXPECT_FALSE(AtomicFile::write(path, "data", 0600));
    EXPECT_TRUE(QFileInfo(path + "/inner").isDir());
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"taken"});

    // A parent that is a file cannot become a folder.
    ASSERT_TRUE(AtomicFile::write(dir.path() + "/plain", "p"));
    EXPECT_FALSE(AtomicFile::write(dir.path() + "/plain/child", "c"));
    EXPECT_EQ(readAll(dir.path() + "/plain"), QByteArray("p"));
}

TEST(AtomicFile, ReadMovesRejectedFilesAside)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/cache.json";
    const auto isBraced = [](const QByteArray& data) { return data.startsWith('{') && data.endsWith('}'); };

    EXPECT_FALSE(AtomicFile::read(path, isBraced).has_value());
    EXPECT_FALSE(QFile::exists(AtomicFile::corruptPath(path))) << "a missing file is not damaged";

    ASSERT_TRUE(AtomicFile::write(path, "{ok}"));
    EXPECT_EQ(AtomicFile::read(path, isBraced), QByteArray("{ok}"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("{ok}"));

    for (const QByteArray& damaged : {QByteArray("{trunc"), QByteArray("garbage")}) {
        ASSERT_TRUE(AtomicFile::write(path, damaged));
        EXPECT_FALSE(AtomicFile::read(path, isBraced).has_value());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(readAll(AtomicFile::corruptPath(path)), damaged) << "the newest damaged copy is kept";
    }
    EXPECT_EQ(AtomicFile::corruptPath(path), path + ".corrupt");

    // A validator that throws does not wedge the path.
    ASSERT_TRUE(AtomicFile::write(path, "{x}"));
    EXPECT_FALSE(AtomicFile::read(path, [](const QByteArray&) -> bool { throw std::runtime_error("bad"); }));
    EXPECT_TRUE(AtomicFile::write(path, "{y}"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("{y}"));
}

TEST(AtomicFile, AsyncWritesLandInCallOrderAndResumeOnTheCaller)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/ordered";
    QThread* const caller = QThread::currentThread();
    std::vector<QCoro::Task<bool>> writes;
    for (int i = 0; i < 200; ++i)
        writes.push_back(AtomicFile::writeAsync(path, QByteArray::number(i), 0600));
    // A synchronous write queues behind the pending ones.
    ASSERT_TRUE(AtomicFile::write(path, "sync", 0600));
    EXPECT_EQ(readAll(path), QByteArray("sync"));
    for (auto& write : writes)
        EXPECT_TRUE(QCoro::waitFor(std::move(write)));
    EXPECT_EQ(readAll(path), QByteArray("sync"));

    auto last = [&]() -> QCoro::Task<QThread*> {
        const bool ok = co_await AtomicFile::writeAsync(path, "last");
        EXPECT_TRUE(ok);
        co_return QThread::currentThread();
    };
    EXPECT_EQ(QCoro::waitFor(last()), caller);
    EXPECT_EQ(readAll(path), QByteArray("last"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"ordered"});
}

TEST(AtomicFile, ConcurrentWritersNeverExposeATornFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/shared";
    const int size = 256 * 1024;
    ASSERT_TRUE(AtomicFile::write(path, QByteArray(size, 'a')));

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            const QByteArray data = readAll(path);
            if (data.size() != size || data.count(data.front()) != size)
                ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (char fill : {'b', 'c', 'd', 'e'}) {
        writers.emplace_back([&, fill] {
            for (int i = 0; i < 5; ++i)
                AtomicFile::write(path, QByteArray(size, fill));
        });
    }
    for (auto& writer : writers)
        writer.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"shared"});
}

} // namespace tolvik
