#include "services/search/saved_media_tracker.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

struct SavedMediaFixture
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    SavedMediaTracker tracker{&prefs};
};

TEST(SavedMediaTrackerTest, SignedAddressesOfOneObjectAreOneSave)
{
    SavedMediaFixture f;
    const QString first = QStringLiteral("https://x.supabase.co/storage/v1/object/sign/b/f.png?token=1");
    const QString second = QStringLiteral("https://x.supabase.co/storage/v1/object/sign/b/f.png?token=2");
    EXPECT_FALSE(f.tracker.isSaved(first));
    f.tracker.markSaved(first, MediaGalleryKind::photo);
    EXPECT_TRUE(f.tracker.isSaved(second));
    EXPECT_TRUE(f.tracker.isSaved(second, MediaGalleryKind::video)); // the kind is not part of the key
    f.tracker.markSaved(second);
    EXPECT_EQ(f.prefs.getStringList(SavedMediaTracker::preferenceKey())->size(), 1);
}

TEST(SavedMediaTrackerTest, KeepsTheNewestTwoThousand)
{
    SavedMediaFixture f;
    for (int i = 0; i <= SavedMediaTracker::kMaxKeys; ++i)
        f.tracker.markSaved(QStringLiteral("https://h/file-%1.png").arg(i));
    const QStringList keys = *f.prefs.getStringList(SavedMediaTracker::preferenceKey());
    EXPECT_EQ(keys.size(), SavedMediaTracker::kMaxKeys);
    EXPECT_FALSE(f.tracker.isSaved(QStringLiteral("https://h/file-0.png")));
    EXPECT_TRUE(f.tracker.isSaved(QStringLiteral("https://h/file-1.png")));
    EXPECT_EQ(keys.last(), QStringLiteral("https://h/file-2000.png"));
}

TEST(SavedMediaTrackerTest, LegacyKeysKeepTheirQuestionMark)
{
    SavedMediaFixture f;
    f.prefs.setStringList(SavedMediaTracker::preferenceKey(), {QStringLiteral("https://h/p?")});
    EXPECT_TRUE(f.tracker.isSaved(QStringLiteral("https://h/p?sig=1")));
    EXPECT_FALSE(f.tracker.isSaved(QStringLiteral("https://h/p"))); // no query: its own key only
    EXPECT_FALSE(f.tracker.isSaved(QStringLiteral("https://h/q?sig=1")));
    EXPECT_EQ(SavedMediaTracker::legacyKeyFor(QStringLiteral("https://h/p?a=1#top")), QStringLiteral("https://h/p?#top"));
    EXPECT_EQ(SavedMediaTracker::legacyKeyFor(QStringLiteral("https://h/p")), QStringLiteral("https://h/p"));
}

TEST(SavedMediaTrackerTest, AnUnreadableRecordIsNotSavedAndIsReplaced)
{
    SavedMediaFixture f;
    f.prefs.setString(SavedMediaTracker::preferenceKey(), QStringLiteral("not a list"));
    EXPECT_FALSE(f.tracker.isSaved(QStringLiteral("https://h/a.png")));
    f.tracker.markSaved(QStringLiteral("https://h/a.png"));
    EXPECT_TRUE(f.tracker.isSaved(QStringLiteral("https://h/a.png")));
}

} // namespace
} // namespace tolvik
