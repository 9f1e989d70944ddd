#include "widgets/media_viewer/video_page.h"

#include "core/config/app_constants.h"
#include "services/chat/chat_video_source.h"
#include "services/media/stable_key_cache_manager.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class VideoPageTest : public ::testing::Test
{
protected:
    void SetUp() override { AppConstants::setStorageUrl(QStringLiteral("https://store.example")); }
    void TearDown() override { AppConstants::setStorageUrl(QString()); }

    std::optional<QUrl> resolve(const QString& url, bool own, bool online = true, const QString& messageId = {})
    {
        VideoPageSource source;
        source.url = url;
        source.ownMessage = own;
        source.messageId = messageId;
        VideoPageDeps deps;
        deps.fileCache = &cache;
        deps.online = [online] { return online; };
        return test::waitForTask(resolveVideoPageSource(source, deps));
    }

    QTemporaryDir device;
    QTemporaryDir cacheDir;
    StableKeyCacheManager cache{cacheDir.path(), 3600, 10};
};

TEST_F(VideoPageTest, PlaysADeviceFileOnlyFromTheViewersOwnMessage)
{
    const QString path = device.filePath(QStringLiteral("clip.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mp4");
    file.close();
    const QString url = QUrl::fromLocalFile(path).toString();
    EXPECT_EQ(resolve(url, true), std::optional<QUrl>(QUrl::fromLocalFile(path)));
    EXPECT_EQ(resolve(path, true), std::optional<QUrl>(QUrl::fromLocalFile(path)));
    EXPECT_EQ(resolve(url, false), std::nullopt);
    EXPECT_EQ(resolve(QUrl::fromLocalFile(device.filePath(QStringLiteral("gone.mp4"))).toString(), true), std::nullopt);
}

TEST_F(VideoPageTest, ARemoteVideoPlaysFromTheFileCacheElseOnlyOnline)
{
    const QString remote = QStringLiteral("https://store.example/storage/v1/object/public/chat/v.mp4");
    EXPECT_EQ(resolve(remote, false), std::optional<QUrl>(QUrl(remote)));
    EXPECT_EQ(resolve(remote, false, false), std::nullopt);

    const CachedMediaFile cached = cache.putFile(remote, "mp4-bytes", QStringLiteral("mp4"));
    EXPECT_EQ(resolve(remote, false, false), std::optional<QUrl>(QUrl::fromLocalFile(cached.path)));

    // Another sender's address must be on the web or in the chat storage.
    EXPECT_EQ(resolve(QStringLiteral("http://10.0.0.4/v.mp4"), false), std::nullopt);
    EXPECT_EQ(resolve(QStringLiteral("ftp://example.com/v.mp4"), true), std::nullopt);
}

// A message's video goes through the account's signer: without one nothing remote is played (the
// process has no signer of its own to fall back to), while a copy in the account's cache still is.
TEST_F(VideoPageTest, AMessagesRemoteVideoNeedsTheAccountsSignerUnlessCached)
{
    const QString remote = QStringLiteral("https://store.example/storage/v1/object/public/chat/m.mp4");
    EXPECT_EQ(resolve(remote, false, true, QStringLiteral("m1")), std::nullopt);
    const CachedMediaFile cached = cache.putFile(remote, "mp4-bytes", QStringLiteral("mp4"));
    EXPECT_EQ(resolve(remote, false, true, QStringLiteral("m1")), std::optional<QUrl>(QUrl::fromLocalFile(cached.path)));
}

TEST_F(VideoPageTest, APlayerIsHandedAFileOnDiskNeverARemoteAddress)
{
    VideoPageSource source;
    source.url = QStringLiteral("https://store.example/storage/v1/object/public/chat/v.mp4");
    VideoPageDeps deps;
    deps.fileCache = &cache;
    const QUrl local = QUrl::fromLocalFile(device.filePath(QStringLiteral("clip.mp4")));
    EXPECT_EQ(test::waitForTask(videoSourceOnDisk(local, source, deps)), std::optional<QUrl>(local));
    // Nothing answers on port 1: no file, so the caller shows Retry instead of streaming.
    EXPECT_EQ(test::waitForTask(videoSourceOnDisk(QUrl(QStringLiteral("http://127.0.0.1:1/v.mp4")), source, deps)),
              std::nullopt);
}

TEST_F(VideoPageTest, APageWhoseVideoCannotBeHadFailsWithoutAPlayer)
{
    const QString path = device.filePath(QStringLiteral("other.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mp4");
    file.close();
    VideoPageSource source;
    source.url = QUrl::fromLocalFile(path).toString();
    source.ownMessage = false;
    VideoPage page(source, accountVideoSources({}));
    ASSERT_TRUE(test::pumpUntil([&page] { return page.state() != VideoPage::State::loading; }));
    EXPECT_EQ(page.state(), VideoPage::State::failed);
    EXPECT_EQ(page.playing(), std::nullopt);
}

// A video shown paused (the pre-send preview never plays by itself) is ready
// once loaded: it shows its play mark and controls, never the loading ring.
TEST(VideoPageLook, EachStateDrawsItsOwnMarks)
{
    using Look = VideoPage::Look;
    struct Case
    {
        VideoPage::State state;
        bool playing;
        Look look;
    };
    const Case cases[] = {
        {VideoPage::State::loading, false, Look{true, false, false, false}},
        {VideoPage::State::ready, false, Look{false, false, true, true}},
        {VideoPage::State::ready, true, Look{false, false, false, true}},
        {VideoPage::State::failed, false, Look{false, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoPage::lookFor(c.state, c.playing), c.look) << int(c.state) << " playing " << c.playing;

    EXPECT_EQ(VideoPage::formatTime(7000), QStringLiteral("0:07"));
    EXPECT_EQ(VideoPage::formatTime(187999), QStringLiteral("3:07"));
    EXPECT_EQ(VideoPage::formatTime(750000), QStringLiteral("12:30"));
    EXPECT_EQ(VideoPage::formatTime(-5), QStringLiteral("0:00"));
}

} // namespace
} // namespace tolvik
