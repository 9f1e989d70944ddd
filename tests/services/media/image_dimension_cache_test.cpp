#include "services/media/image_dimension_cache.h"

#include "services/account/account_cleanup.h"
#include "services/session/account_session.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {
namespace {

struct DimensionCacheFixture
{
    struct Timer
    {
        int delayMs;
        std::function<void()> fire;
    };

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.json"))};
    std::vector<Timer> timers;
    ImageDimensionCache cache{&prefs, [this](int delayMs, std::function<void()> fire) {
                                  timers.push_back({delayMs, std::move(fire)});
                              }};

    QStringList storedLines() const
    {
        QStringList lines = prefs.getString(ImageDimensionCache::kPreferenceKey).value_or(QString()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

TEST(ImageDimensionCache, FitsPicturesIntoTheBoxWithoutEnlargingThem)
{
    struct Case
    {
        QSizeF natural;
        QSizeF box;
        QSizeF shown;
    };
    const Case cases[] = {
        {{4000, 3000}, {300, 600}, {300, 225}},
        {{1000, 4000}, {300, 600}, {150, 600}},
        {{200, 100}, {300, 600}, {200, 100}},
        {{300, 600}, {300, 600}, {300, 600}},
    };
    for (const Case& c : cases) {
        const QSizeF shown = ImageDimensionCache::scaleToFit(c.natural, c.box.width(), c.box.height());
        EXPECT_NEAR(shown.width(), c.shown.width(), 1e-9) << c.natural.width() << "x" << c.natural.height();
        EXPECT_NEAR(shown.height(), c.shown.height(), 1e-9) << c.natural.width() << "x" << c.natural.height();
    }
    // Nothing known yet: three quarters of the width, within 150-360.
    EXPECT_EQ(ImageDimensionCache::placeholderSize(300), QSizeF(300, 225));
    EXPECT_EQ(ImageDimensionCache::placeholderSize(120), QSizeF(120, 150));
    EXPECT_EQ(ImageDimensionCache::placeholderSize(600), QSizeF(600, 360));
    EXPECT_EQ(ImageDimensionCache::decodeWidth(300, 2), 1200);
    EXPECT_EQ(ImageDimensionCache::decodeWidth(10, 1), 64);
    EXPECT_EQ(ImageDimensionCache::decodeWidth(3000, 2), 4096);
}

TEST(ImageDimensionCache, ABurstOfMeasurementsIsWrittenOnceTwoSecondsAfterTheLast)
{
    DimensionCacheFixture f;
    QSignalSpy writes(&f.prefs, &Preferences::changed);
    for (int i = 0; i < 5; ++i)
        f.cache.remember(QStringLiteral("https://s/p%1.png").arg(i), QSizeF(640, 480 + i));
    ASSERT_EQ(f.timers.size(), 5u);
    for (const auto& timer : f.timers)
        EXPECT_EQ(timer.delayMs, 2000);
    for (int i = 0; i < 4; ++i)
        f.timers[std::size_t(i)].fire();
    EXPECT_EQ(writes.count(), 0) << "an earlier timer of the burst wrote";
    f.timers[4].fire();
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(f.storedLines(), QStringList({QStringLiteral("https://s/p0.png=640.0,480.0"),
                                            QStringLiteral("https://s/p1.png=640.0,481.0"),
                                            QStringLiteral("https://s/p2.png=640.0,482.0"),
                                            QStringLiteral("https://s/p3.png=640.0,483.0"),
                                            QStringLiteral("https://s/p4.png=640.0,484.0")}));
}

TEST(ImageDimensionCache, KeepsTheLastFiveHundredInTheOrderTheyFirstArrived)
{
    DimensionCacheFixture f;
    for (int i = 0; i < 501; ++i)
        f.cache.remember(QStringLiteral("https://s/%1.png").arg(i), QSizeF(10, 20));
    // Measuring the second again does not move it.
    f.cache.remember(QStringLiteral("https://s/1.png"), QSizeF(12.5, 20));
    f.timers.back().fire();
    const QStringList lines = f.storedLines();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.first(), QStringLiteral("https://s/1.png=12.5,20.0"));
    EXPECT_EQ(lines.last(), QStringLiteral("https://s/500.png=10.0,20.0"));
    EXPECT_FALSE(lines.contains(QStringLiteral("https://s/0.png=10.0,20.0")));
    // Memory keeps all of them.
    EXPECT_TRUE(f.cache.find(QStringLiteral("https://s/0.png")));
}

TEST(ImageDimensionCache, LoadsGoodStoredLinesOnceAndSkipsBadOnes)
{
    DimensionCacheFixture f;
    f.prefs.setString(ImageDimensionCache::kPreferenceKey,
                      QStringLiteral("https://s/a.png?x=1&y=2=640.0,480.5\n"
                                     "no equals sign\n"
                                     "https://s/three=1,2,3\n"
                                     "https://s/word=abc,2\n"
                                     "https://s/zero=0,2\n"
                                     "https://s/negative=5,-2\n"
                                     "https://s/b.png=3,4\n"));
    f.cache.ensureLoaded();
    EXPECT_EQ(f.cache.find(QStringLiteral("https://s/a.png?x=1&y=2")), QSizeF(640, 480.5));
    EXPECT_EQ(f.cache.find(QStringLiteral("https://s/b.png")), QSizeF(3, 4));
    for (const char* bad : {"https://s/three", "https://s/word", "https://s/zero", "https://s/negative"})
        EXPECT_FALSE(f.cache.find(QString::fromLatin1(bad))) << bad;

    f.prefs.setString(ImageDimensionCache::kPreferenceKey, QStringLiteral("https://s/late.png=1,1\n"));
    f.cache.ensureLoaded();
    EXPECT_FALSE(f.cache.find(QStringLiteral("https://s/late.png"))) << "loaded twice in one process";

    // What is written reads back the same, "=" in the address included.
    EXPECT_EQ(f.cache.serialized(),
              QStringLiteral("https://s/a.png?x=1&y=2=640.0,480.5\nhttps://s/b.png=3.0,4.0\n"));
}

TEST(ImageDimensionCache, SignOutAndAccountSwitchForgetTheStoredAddresses)
{
    Preferences::resetForTesting();
    ImageDimensionCache cache;
    cache.remember(QStringLiteral("https://s/theirs.png"), QSizeF(10, 10));
    Preferences::instance().setString(ImageDimensionCache::kPreferenceKey, QStringLiteral("https://s/old=1,1\n"));

    AccountSlots slots;
    SessionBorrowed members;
    members.imageDimensions = &cache;
    addAccountMemberClearers(slots, members);
    test::waitForTask(slots.run(AccountSlot::SignedMediaUrlsForget, {}));

    EXPECT_FALSE(cache.find(QStringLiteral("https://s/theirs.png")));
    EXPECT_FALSE(Preferences::instance().contains(ImageDimensionCache::kPreferenceKey));
}

TEST(ImageDimensionCache, AWriteWaitingAtSignOutStoresNothing)
{
    DimensionCacheFixture f;
    f.cache.remember(QStringLiteral("https://s/theirs.png"), QSizeF(10, 10));
    f.cache.clear();
    f.timers.back().fire();
    EXPECT_FALSE(f.prefs.contains(ImageDimensionCache::kPreferenceKey));
}

// The write waits on a timer the cache does not own: when it fires after the cache ended with its
// session, it touches nothing and stores nothing.
TEST(ImageDimensionCache, AWriteDueAfterTheCacheEndedStoresNothing)
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.json"))};
    std::vector<std::function<void()>> timers;
    auto cache = std::make_unique<ImageDimensionCache>(
        &prefs, [&timers](int, std::function<void()> fire) { timers.push_back(std::move(fire)); });
    cache->remember(QStringLiteral("https://cdn.example/a.png"), QSizeF(800, 600));
    ASSERT_EQ(timers.size(), 1u);
    cache.reset();
    timers.front()();
    EXPECT_FALSE(prefs.getString(ImageDimensionCache::kPreferenceKey));
}

} // namespace
} // namespace tolvik
