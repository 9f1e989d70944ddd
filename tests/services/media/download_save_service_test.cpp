#include "services/media/download_save_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>
#include <vector>

namespace tolvik {
namespace {

QByteArray readSaved(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DownloadSaveServiceTest : public ::testing::Test
{
protected:
    QString downloads() const { return dir.path() + QStringLiteral("/Downloads"); }
    QString documents() const { return dir.path() + QStringLiteral("/data/documents"); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(downloads())); }

    QTemporaryDir dir;
    DownloadSaveService service{DownloadSaveService::Options{downloads(), documents()}};
};

TEST_F(DownloadSaveServiceTest, NothingOnDiskIsReplaced)
{
    const SavedFile first = service.saveBytes("one", QStringLiteral("photo.jpg"));
    const SavedFile second = service.saveBytes("two", QStringLiteral("photo.jpg"));
    EXPECT_EQ(first.path, downloads() + QStringLiteral("/photo.jpg"));
    EXPECT_EQ(second.path, downloads() + QStringLiteral("/photo (1).jpg"));
    EXPECT_EQ(first.name, QStringLiteral("photo.jpg"));
    EXPECT_EQ(second.name, QStringLiteral("photo.jpg"));
    EXPECT_EQ(first.location, QStringLiteral("Downloads"));
    EXPECT_EQ(readSaved(*first.path), "one");
    EXPECT_EQ(readSaved(*second.path), "two");

    // A name without an extension gets the mark at its end; a dangling link counts as taken.
    service.saveBytes("r", QStringLiteral("README"));
    EXPECT_EQ(service.saveBytes("r2", QStringLiteral("README")).path, downloads() + QStringLiteral("/README (1)"));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/nowhere"), downloads() + QStringLiteral("/link.txt")));
    EXPECT_EQ(service.saveBytes("l", QStringLiteral("link.txt")).path, downloads() + QStringLiteral("/link (1).txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/nowhere")));
    EXPECT_EQ(DownloadSaveService::freeFilePath(downloads(), QStringLiteral("photo.jpg")),
              downloads() + QStringLiteral("/photo (2).jpg"));
}

TEST_F(DownloadSaveServiceTest, SavesRunningAtOnceEachGetTheirOwnFile)
{
    constexpr int kSaves = 8;
    std::vector<SavedFile> results(kSaves);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSaves; ++i)
        threads.emplace_back([this, i, &results] { results[i] = service.saveBytes(QByteArray(4096, char('a' + i)), QStringLiteral("photo.jpg")); });
    for (std::thread& t : threads)
        t.join();
    QSet<QString> paths;
    for (int i = 0; i < kSaves; ++i) {
        ASSERT_TRUE(results[i].path);
        paths.insert(*results[i].path);
        EXPECT_EQ(readSaved(*results[i].path), QByteArray(4096, char('a' + i)));
        EXPECT_EQ(results[i].name, QStringLiteral("photo.jpg"));
    }
    EXPECT_EQ(paths.size(), kSaves);
}

TEST_F(DownloadSaveServiceTest, NamesAreCleanedWithFallbacks)
{
    const struct
    {
        QString name;
        bool gallery;
        bool video;
        QString expected;
    } cases[] = {
        {QStringLiteral(" . .. "), false, false, QStringLiteral("file")},
        {QStringLiteral("..."), true, false, QStringLiteral("photo.jpg")},
        {QString(), true, true, QStringLiteral("video.mp4")},
        {QStringLiteral("a/b:c?.txt"), false, false, QStringLiteral("a_b_c_.txt")},
        {QStringLiteral("../../etc/passwd"), false, false, QStringLiteral(".._.._etc_passwd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const SavedFile saved = c.gallery ? service.saveToGallery("x", c.name, c.video) : service.saveBytes("x", c.name);
        EXPECT_EQ(saved.name, c.expected);
        ASSERT_TRUE(saved.path);
        EXPECT_EQ(QFileInfo(*saved.path).absolutePath(), QDir(downloads()).absolutePath());
    }
    EXPECT_TRUE(DownloadSaveService::photoLibraryAddAccess());
}

TEST_F(DownloadSaveServiceTest, WithoutDownloadsTheAppDocumentsFolderIsUsed)
{
    ASSERT_TRUE(QDir(downloads()).removeRecursively());
    const SavedFile saved = service.saveBytes("x", QStringLiteral("report.pdf"));
    EXPECT_EQ(saved.location, QStringLiteral("App Documents folder"));
    EXPECT_EQ(saved.path, documents() + QStringLiteral("/report.pdf"));
    EXPECT_EQ(readSaved(*saved.path), "x");
}

} // namespace
} // namespace tolvik
