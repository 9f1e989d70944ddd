#include "services/media/stable_key_cache_manager.h"

#include "services/cache/chat_cache_manager.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/http/transport_error.h"
#include "services/link_preview/link_preview_service.h"
#include "services/media/media_cache_cleaner.h"
#include "services/search/search_cache_service.h"
#include "support/fakes/fake_clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace tolvik {
namespace {

// Objects in the stand-in's "public" bucket, readable by public and signed address.
class StableKeyCacheTest : public test::ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatMediaBackendTest::SetUp();
        ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/public/chat_uploads/r/a.png"), "png-bytes", "image/png").status,
                  200);
        backend->clearRequestLog();
    }

    QString base() const { return backend.baseUrl().toString(); }
    QString publicUrl() const { return base() + QStringLiteral("/storage/v1/object/public/public/chat_uploads/r/a.png"); }
    QString signedUrl()
    {
        const HttpResponse signedAnswer =
            call("POST", QStringLiteral("/storage/v1/object/sign/public/chat_uploads/r/a.png"), "{\"expiresIn\":600}");
        const auto body = parseJson(QByteArrayView(signedAnswer.body));
        return base() + QStringLiteral("/storage/v1") + (*body)["signedURL"].get<QString>();
    }
    qsizetype objectReads() { return backend->requestsTo(QStringLiteral("/storage/v1/object/public/public/chat_uploads/r/a.png")).size()
            + backend->requestsTo(QStringLiteral("/storage/v1/object/sign/public/chat_uploads/r/a.png"), "GET").size(); }

    test::FakeClock clock;
    QTemporaryDir dir;
    StableKeyCacheManager cache{dir.path() + QStringLiteral("/chatImageCache"), 2'592'000, 500};
};

TEST(StableKeyCacheKeys, OneObjectOneKeyRenditionsApartOtherHostsThemselves)
{
    const QString host = QStringLiteral("https://p.example.co");
    const QString path = QStringLiteral("documents/chat_uploads/r/a.png");
    const struct
    {
        QString url;
        QString key;
    } cases[] = {
        {host + QStringLiteral("/storage/v1/object/public/") + path, path},
        {host + QStringLiteral("/storage/v1/object/sign/") + path + QStringLiteral("?token=t1"), path},
        {host + QStringLiteral("/storage/v1/object/sign/") + path + QStringLiteral("?token=t2"), path},
        {host + QStringLiteral("/storage/v1/render/image/sign/") + path + QStringLiteral("?width=200&token=t&quality=80"),
         path + QStringLiteral("?quality=80&width=200")},
        {host + QStringLiteral("/storage/v1/render/image/public/") + path, path},
        {QStringLiteral("https://cdn.other.example/photos/a.png?sig=1"), QStringLiteral("https://cdn.other.example/photos/a.png?sig=1")},
        {QStringLiteral("http://127.0.0.1:8787/api/v1/chat/media/m1/audio.mp3"),
         QStringLiteral("http://127.0.0.1:8787/api/v1/chat/media/m1/audio.mp3")},
        {path, path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(StableKeyCacheManager::keyFor(c.url), c.key);
    }
}

TEST_F(StableKeyCacheTest, PublicAndSignedAddressesShareOneFile)
{
    const CachedMediaFile first = test::waitForTask(cache.getSingleFile(publicUrl()));
    EXPECT_EQ(first.key, QStringLiteral("public/chat_uploads/r/a.png"));
    QFile file(first.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "png-bytes");
    EXPECT_TRUE(first.path.startsWith(cache.folder() + QLatin1Char('/')));

    // Two signatures of the same object: found on disk, nothing fetched again.
    for (int i = 0; i < 2; ++i) {
        const QString signedAddress = signedUrl();
        ASSERT_TRUE(cache.getFileFromCache(signedAddress));
        EXPECT_EQ(cache.getFileFromCache(signedAddress)->path, first.path);
        EXPECT_EQ(test::waitForTask(cache.getSingleFile(signedAddress)).path, first.path);
        clock.advanceMs(1000);
    }
    EXPECT_EQ(objectReads(), 1);
    EXPECT_EQ(cache.fileCount(), 1);

    // Another cache object over the same folder finds it again through the index.
    StableKeyCacheManager reopened(cache.folder(), 2'592'000, 500);
    ASSERT_TRUE(reopened.getFileFromCache(signedUrl()));
    EXPECT_EQ(reopened.getFileFromCache(publicUrl())->path, first.path);
}

unsigned stableKeyCacheModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

TEST_F(StableKeyCacheTest, CachedFilesTheirIndexAndFolderAreTheUsersAlone)
{
    // Most desktops' umask would leave new files readable by everyone.
    const mode_t previous = ::umask(022);
    const CachedMediaFile downloaded = test::waitForTask(cache.getSingleFile(publicUrl()));
    const CachedMediaFile put = cache.putFile(base() + QStringLiteral("/voice.mp3"), "mp3-bytes", QStringLiteral("mp3"));
    EXPECT_EQ(stableKeyCacheModeOf(cache.folder()), 0700u);
    EXPECT_EQ(stableKeyCacheModeOf(downloaded.path), 0600u);
    EXPECT_EQ(stableKeyCacheModeOf(put.path), 0600u);
    EXPECT_EQ(stableKeyCacheModeOf(cache.folder() + QStringLiteral("/index.json")), 0600u);

    // A folder an earlier version left open is closed at the next write.
    EXPECT_EQ(::chmod(QFile::encodeName(cache.folder()).constData(), 0755), 0);
    cache.putFile(base() + QStringLiteral("/other.mp3"), "more", QStringLiteral("mp3"));
    EXPECT_EQ(stableKeyCacheModeOf(cache.folder()), 0700u);
    ::umask(previous);
}

TEST_F(StableKeyCacheTest, ValidityFollowsCachingHeadersAndPutsLastThirtyDays)
{
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/public/chat_uploads/r/a.png"),
                           devbackend::ScriptedAnswer{200, {{"Cache-Control", "public, max-age=60"}}, "v1"}, std::nullopt);
    EXPECT_EQ(test::waitForTask(cache.getSingleFile(publicUrl())).validTill, clock.now().plusMillis(60'000));
    clock.advanceMs(59'000);
    test::waitForTask(cache.getSingleFile(publicUrl()));
    EXPECT_EQ(objectReads(), 1);
    clock.advanceMs(2'000);
    const CachedMediaFile again = test::waitForTask(cache.getSingleFile(publicUrl()));
    EXPECT_EQ(objectReads(), 2);
    QFile file(again.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "png-bytes"); // the stand-in's own answer once the script ran out

    const CachedMediaFile put = cache.putFile(QStringLiteral("https://cdn.other.example/v.MP4?x=1"), "video", QStringLiteral("MP4"));
    EXPECT_EQ(put.validTill, clock.now().plusMillis(2'592'000'000LL));
    EXPECT_TRUE(put.path.endsWith(QStringLiteral(".mp4")));
}

TEST_F(StableKeyCacheTest, StaleAndLeastRecentlyUsedFilesGo)
{
    StableKeyCacheManager small(dir.path() + QStringLiteral("/small"), 3600, 3);
    const auto urlOf = [](int i) { return QStringLiteral("https://cdn.example/f%1.bin").arg(i); };
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << small.putFile(urlOf(i), QByteArray::number(i), QStringLiteral("bin")).path;
        clock.advanceMs(1000);
    }
    ASSERT_TRUE(small.getFileFromCache(urlOf(0))); // used again: no longer the oldest
    clock.advanceMs(1000);
    small.putFile(urlOf(3), "3", QStringLiteral("bin"));
    EXPECT_EQ(small.fileCount(), 3);
    EXPECT_TRUE(QFile::exists(paths[0]));
    EXPECT_FALSE(QFile::exists(paths[1]));
    EXPECT_FALSE(small.getFileFromCache(urlOf(1)));

    // Untouched past the stale period: gone at the next store.
    clock.advanceMs(3600 * 1000 + 1000);
    small.putFile(urlOf(4), "4", QStringLiteral("bin"));
    EXPECT_EQ(small.fileCount(), 1);
    EXPECT_EQ(QDir(small.folder()).entryList(QDir::Files).size(), 2) << "the new file and the index";
}

TEST_F(StableKeyCacheTest, FailedDownloadsStoreNothingAndOutsidePrivateHostsAreRefused)
{
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/public/chat_uploads/r/a.png"),
                           devbackend::ScriptedAnswer{500, {}, "nope"}, std::nullopt);
    EXPECT_THROW(test::waitForTask(cache.getSingleFile(publicUrl())), std::exception);
    EXPECT_EQ(cache.fileCount(), 0);

    // The stand-in under another loopback name is not one of the backend's hosts.
    const QString outside = QStringLiteral("http://localhost:%1/storage/v1/object/public/public/chat_uploads/r/a.png")
                                .arg(backend.baseUrl().port());
    backend->clearRequestLog();
    EXPECT_THROW(test::waitForTask(cache.getSingleFile(outside)), TransportError);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(StableKeyCacheTest, PopulatorSeedsTheCacheOfTheMimeTypeAndSwallowsMissingFiles)
{
    const QString root = dir.path() + QStringLiteral("/media");
    const std::unique_ptr<StableKeyCacheManager> images = ChatImageCacheManager::make(root, nullptr);
    const std::unique_ptr<StableKeyCacheManager> audio = ChatAudioCacheManager::make(root, nullptr);
    const std::unique_ptr<StableKeyCacheManager> files = ChatFileCacheManager::make(root, nullptr);
    const ChatMediaFiles caches{*images, *audio, *files};
    const QString source = dir.path() + QStringLiteral("/clip.mp4");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("clip");
    file.close();
    const QString url = publicUrl().replace(QStringLiteral("a.png"), QStringLiteral("clip.mp4"));

    MediaCachePopulator::putForMime(caches, source, QStringLiteral("VIDEO/MP4"), url);
    ASSERT_TRUE(files->getFileFromCache(url));
    EXPECT_TRUE(files->getFileFromCache(url)->path.endsWith(QStringLiteral(".mp4")));
    EXPECT_FALSE(images->getFileFromCache(url));

    MediaCachePopulator::putForMime(caches, source, QStringLiteral("image/png"), publicUrl());
    EXPECT_TRUE(images->getFileFromCache(signedUrl()));
    MediaCachePopulator::putForMime(caches, source, QStringLiteral("audio/ogg"), QStringLiteral("https://cdn.example/voice"));
    ASSERT_TRUE(audio->getFileFromCache(QStringLiteral("https://cdn.example/voice")));
    EXPECT_TRUE(audio->getFileFromCache(QStringLiteral("https://cdn.example/voice"))->path.endsWith(
        QStringLiteral(".bin")));

    EXPECT_NO_THROW(MediaCachePopulator::putForMime(caches, dir.path() + QStringLiteral("/gone.mp4"), QStringLiteral("video/mp4"),
                                                    QStringLiteral("https://cdn.example/gone.mp4")));
    EXPECT_FALSE(files->getFileFromCache(QStringLiteral("https://cdn.example/gone.mp4")));
}

class RecordingLinkPreviews final : public LinkPreviewService
{
public:
    void clearCache() override { ++clears; }
    int clears = 0;
};

class RecordingSearchCache final : public SearchCacheService
{
public:
    void clear() override { ++clears; }
    int clears = 0;
};

TEST_F(StableKeyCacheTest, ClearingMediaCachesEmptiesAllFourAndTheRelatedCaches)
{
    RecordingLinkPreviews previews;
    RecordingSearchCache search;
    // One account's four caches under its own media folder, beside the process's four.
    const QString root = dir.path() + QStringLiteral("/media");
    const std::unique_ptr<StableKeyCacheManager> images = ChatImageCacheManager::make(root, nullptr);
    const std::unique_ptr<StableKeyCacheManager> profiles = ProfileImageCacheManager::make(root, nullptr);
    const std::unique_ptr<StableKeyCacheManager> audio = ChatAudioCacheManager::make(root, nullptr);
    const std::unique_ptr<StableKeyCacheManager> files = ChatFileCacheManager::make(root, nullptr);
    const QList<StableKeyCacheManager*> own = {images.get(), audio.get(), files.get(), profiles.get()};
    // Another account's four in the default folder.
    const QString defaultRoot = MediaCacheCleaner::defaultRootFolder();
    const std::unique_ptr<StableKeyCacheManager> otherImages = ChatImageCacheManager::make(defaultRoot, nullptr);
    const std::unique_ptr<StableKeyCacheManager> otherAudio = ChatAudioCacheManager::make(defaultRoot, nullptr);
    const std::unique_ptr<StableKeyCacheManager> otherFiles = ChatFileCacheManager::make(defaultRoot, nullptr);
    const std::unique_ptr<StableKeyCacheManager> otherProfiles = ProfileImageCacheManager::make(defaultRoot, nullptr);
    const QList<StableKeyCacheManager*> process = {otherImages.get(), otherAudio.get(), otherFiles.get(), otherProfiles.get()};
    const QStringList ownSwept = MediaCacheCleaner(root).cacheFolders();
    const QStringList processSwept = MediaCacheCleaner(MediaCacheCleaner::defaultRootFolder()).cacheFolders();
    for (StableKeyCacheManager* c : process)
        c->emptyCache(); // earlier tests' files
    for (int i = 0; i < own.size(); ++i) {
        EXPECT_TRUE(ownSwept.contains(QDir(own[i]->folder()).absolutePath())) << own[i]->folder().toStdString();
        EXPECT_TRUE(processSwept.contains(QDir(process[i]->folder()).absolutePath())) << process[i]->folder().toStdString();
        EXPECT_EQ(QFileInfo(own[i]->folder()).fileName(), QFileInfo(process[i]->folder()).fileName());
        own[i]->putFile(QStringLiteral("https://cdn.example/x.bin"), "x", QStringLiteral("bin"));
        process[i]->putFile(QStringLiteral("https://cdn.example/x.bin"), "x", QStringLiteral("bin"));
    }
    ChatCacheManager(*images, *profiles, *audio, *files, [&previews] { previews.clearCache(); }, search).clearMediaCaches();
    for (StableKeyCacheManager* c : own) {
        EXPECT_EQ(c->fileCount(), 0) << c->folder().toStdString();
        EXPECT_EQ(QDir(c->folder()).entryList(QDir::Files), QStringList{QStringLiteral("index.json")});
    }
    // The other account's files stay.
    for (StableKeyCacheManager* c : process)
        EXPECT_EQ(c->fileCount(), 1) << c->folder().toStdString();
    EXPECT_EQ(previews.clears, 1);
    EXPECT_EQ(search.clears, 1);
    for (StableKeyCacheManager* c : process)
        c->emptyCache();
}

// A session's manager empties that account's four caches and search answers, never another's.
TEST(ChatCacheManagerSessionTest, ASessionsManagerEmptiesOnlyItsOwnCaches)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    const auto filesOf = [](AccountSession& session) {
        return QList<StableKeyCacheManager*>{&session.chatImageFiles(), &session.profileImageFiles(),
                                             &session.chatAudioFiles(), &session.chatFiles()};
    };
    for (AccountSession* session : {&ada.session(), &bob.session()})
        for (StableKeyCacheManager* c : filesOf(*session))
            c->putFile(QStringLiteral("https://cdn.example/x.bin"), "x", QStringLiteral("bin"));
    ASSERT_NE(&SearchCacheService::of(ada.session()), &SearchCacheService::of(bob.session()));

    ChatCacheManager::of(ada.session()).clearMediaCaches();
    for (StableKeyCacheManager* c : filesOf(ada.session()))
        EXPECT_EQ(c->fileCount(), 0) << c->folder().toStdString();
    for (StableKeyCacheManager* c : filesOf(bob.session()))
        EXPECT_EQ(c->fileCount(), 1) << c->folder().toStdString();
}

} // namespace
} // namespace tolvik
