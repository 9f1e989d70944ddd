#include "services/photos/photo_library.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace tolvik {

class PhotoLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A picture at `relative`, last modified `secondsAgo` before a fixed time.
    QString picture(const QString& relative, int secondsAgo, const char* format = "PNG")
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::green);
        EXPECT_TRUE(image.save(path, format));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 - secondsAgo), QFileDevice::FileModificationTime));
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(PhotoLibraryTest, AlbumsAreNonEmptySubFoldersWithNewestCover)
{
    picture(QStringLiteral("loose.png"), 1);
    const QString newest = picture(QStringLiteral("Trips/b.png"), 10);
    picture(QStringLiteral("Trips/a.jpg"), 20, "JPG");
    picture(QStringLiteral("Trips/inner/c.png"), 30);
    picture(QStringLiteral("Family/x.png"), 5);
    QDir().mkpath(dir.filePath(QStringLiteral("Empty")));
    QFile notes(dir.filePath(QStringLiteral("Docs/notes.txt")));
    QDir().mkpath(dir.filePath(QStringLiteral("Docs")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    PhotoLibrary library(dir.path());
    EXPECT_EQ(library.status(), PhotoAccess::full);
    const QList<PhotoCategory> albums = test::waitForTask(library.categories());
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0].name, QStringLiteral("Family"));
    EXPECT_EQ(albums[1].name, QStringLiteral("Trips"));
    EXPECT_EQ(albums[1].count, 3);
    ASSERT_TRUE(albums[1].cover);
    EXPECT_EQ(albums[1].cover->id, newest);
}

TEST_F(PhotoLibraryTest, PagesRunNewestFirstSixtyAtATime)
{
    for (int i = 0; i < 65; ++i)
        picture(QStringLiteral("Many/p%1.png").arg(i, 2, 10, QLatin1Char('0')), i);
    picture(QStringLiteral("top.png"), 100);
    PhotoLibrary library(dir.path());

    const QList<PhotoAsset> first = test::waitForTask(library.page(QStringLiteral("Many"), 0));
    const QList<PhotoAsset> second = test::waitForTask(library.page(QStringLiteral("Many"), 1));
    ASSERT_EQ(first.size(), PhotoLibrary::kPageSize);
    ASSERT_EQ(second.size(), 5);
    EXPECT_TRUE(first[0].id.endsWith(QStringLiteral("p00.png")));
    EXPECT_TRUE(second[4].id.endsWith(QStringLiteral("p64.png")));
    EXPECT_EQ(first[0].type, AssetMediaType::image);

    // Without an album: everything, the loose file included.
    const QList<PhotoAsset> all = test::waitForTask(library.page(std::nullopt, 1));
    ASSERT_EQ(all.size(), 6);
    EXPECT_TRUE(all.last().id.endsWith(QStringLiteral("top.png")));

    for (const QString& missing : {QStringLiteral("Gone"), QStringLiteral("../"), QStringLiteral("Many/..")})
        EXPECT_TRUE(test::waitForTask(library.page(missing, 0)).isEmpty()) << missing.toStdString();
}

TEST_F(PhotoLibraryTest, ThumbnailsOnlyForFilesInsideTheLibrary)
{
    const QString inside = picture(QStringLiteral("Album/p.png"), 1);
    QTemporaryDir elsewhere;
    const QString outsidePath = elsewhere.filePath(QStringLiteral("o.png"));
    QImage(10, 10, QImage::Format_RGB32).save(outsidePath);
    PhotoLibrary library(dir.path());

    const std::optional<QByteArray> bytes = test::waitForTask(library.thumbnail({inside, AssetMediaType::image}, 16));
    ASSERT_TRUE(bytes);
    QImage thumb;
    ASSERT_TRUE(thumb.loadFromData(*bytes));
    EXPECT_EQ(thumb.size(), QSize(16, 8));
    EXPECT_EQ(test::waitForTask(library.thumbnail({outsidePath, AssetMediaType::image}, 16)), std::nullopt);
    EXPECT_EQ(test::waitForTask(library.thumbnail({dir.filePath(QStringLiteral("Album/../../o.png")),
                                                    AssetMediaType::image}, 16)),
              std::nullopt);
}

TEST_F(PhotoLibraryTest, ListenersRegisterOnceAndHearChanges)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Album")));
    PhotoLibrary library(dir.path());
    int heard = 0;
    const int key = 0;
    library.addChangeListener(&key, [&heard] { ++heard; });
    library.addChangeListener(&key, [&heard] { heard += 100; });
    EXPECT_TRUE(library.isWatching());

    picture(QStringLiteral("Album/new.png"), 1);
    ASSERT_TRUE(test::pumpUntil([&] { return heard > 0; }));
    EXPECT_LT(heard, 100);

    library.removeChangeListener(&key);
    EXPECT_FALSE(library.isWatching());
}

TEST(PhotoCategorySelectionTest, StoresSortedIdsPerUser)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    EXPECT_EQ(PhotoCategorySelection::read(QStringLiteral("u1"), &prefs), std::nullopt);

    PhotoCategorySelection::write(QStringLiteral("u1"), {QStringLiteral("b"), QStringLiteral("a")}, &prefs);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("library_photos_categories_v1_u1")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(PhotoCategorySelection::read(QStringLiteral("u1"), &prefs),
              (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    PhotoCategorySelection::write(QStringLiteral("u2"), {}, &prefs);
    EXPECT_EQ(PhotoCategorySelection::read(QStringLiteral("u2"), &prefs), QSet<QString>{});
}

} // namespace tolvik

namespace tolvik {

class PhotoLibraryListingTest : public PhotoLibraryTest
{
};

TEST_F(PhotoLibraryListingTest, AWatchedFolderKeepsItsListingUntilItChanges)
{
    picture(QStringLiteral("Trips/a.png"), 10);
    PhotoLibrary library(dir.path());
    // Unwatched: every page sees the folder as it is now.
    EXPECT_EQ(test::waitForTask(library.page(QStringLiteral("Trips"), 0)).size(), 1);
    picture(QStringLiteral("Trips/b.png"), 5);
    EXPECT_EQ(test::waitForTask(library.page(QStringLiteral("Trips"), 0)).size(), 2);

    int changes = 0;
    library.addChangeListener(this, [&] { ++changes; });
    EXPECT_EQ(test::waitForTask(library.page(QStringLiteral("Trips"), 0)).size(), 2);
    // A new file is heard of, and the next page lists it.
    const QString newest = picture(QStringLiteral("Trips/c.png"), 1);
    ASSERT_TRUE(test::pumpUntil([&] { return changes > 0; }));
    const QList<PhotoAsset> after = test::waitForTask(library.page(QStringLiteral("Trips"), 0));
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.first().id, newest);
    library.removeChangeListener(this);
}

} // namespace tolvik
