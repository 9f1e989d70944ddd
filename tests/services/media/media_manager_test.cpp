#include "services/media/media_manager.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_media_store.h"
#include "models/chat/messages/chat_message.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/media/signed_media_url_service.h"
#include "services/media/chat_media_stack.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/search/saved_media_tracker.h"
#include "utils/prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// Objects in the stand-in's "public" bucket, a chat cache file and the three
// chat media caches in a temporary folder.
class MediaManagerTest : public test::ChatMediaBackendTest, protected test::ChatMediaStack
{
protected:
    void SetUp() override
    {
        test::ChatMediaBackendTest::SetUp();
        ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/public/r/a.png"), "png-bytes", "image/png").status, 200);
        backend->clearRequestLog();
    }

    QString publicUrl() const
    {
        return backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/public/r/a.png");
    }
    QString signedUrl()
    {
        const HttpResponse answer = call("POST", QStringLiteral("/storage/v1/object/sign/public/r/a.png"), "{}");
        return backend.baseUrl().toString() + QStringLiteral("/storage/v1")
            + (*parseJson(QByteArrayView(answer.body)))["signedURL"].get<QString>();
    }
    qsizetype objectReads()
    {
        return backend->requestsTo(QStringLiteral("/storage/v1/object/public/public/r/a.png")).size()
            + backend->requestsTo(QStringLiteral("/storage/v1/object/sign/public/r/a.png"), "GET").size();
    }
    std::optional<MediaRecord> record(const QString& url) { return test::waitForTask(db.media().getMediaByUrl(url)); }
    static ChatMessage message(const QString& id, MessageType type, const QString& url)
    {
        ChatMessage m;
        m.id = id;
        m.messageType = type;
        m.fileUrl = url;
        return m;
    }
    QString writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

};

TEST_F(MediaManagerTest, PublicAndSignedAddressesShareOneEnsureAndOneRecord)
{
    EXPECT_FALSE(manager.localPathFor(publicUrl()));
    const QString signedAddress = signedUrl();
    auto first = manager.ensureCached(publicUrl(), QStringLiteral("m1"), MessageType::image);
    auto second = manager.ensureCached(signedAddress, QStringLiteral("m1"), MessageType::image);
    const std::optional<QString> a = test::waitForTask(std::move(first));
    const std::optional<QString> b = test::waitForTask(std::move(second));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->startsWith(images.folder()));
    EXPECT_EQ(objectReads(), 1);

    const QList<MediaRecord> records = test::waitForTask(db.media().getAllMediaByMessageId(QStringLiteral("m1")));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().id, QStringLiteral("public/r/a.png"));
    EXPECT_EQ(records.first().downloadStatus, MediaDownloadStatus::cached);
    EXPECT_EQ(records.first().localPath, a);
    EXPECT_TRUE(records.first().downloadedAt);
    EXPECT_EQ(manager.localPathFor(signedUrl()), a);

    // Cached now: another ensure answers from disk.
    EXPECT_EQ(test::waitForTask(manager.ensureCached(signedUrl(), QStringLiteral("m1"), MessageType::image)), a);
    EXPECT_EQ(objectReads(), 1);
}

TEST_F(MediaManagerTest, AFailedDownloadIsRecordedAndTriedAgainNextTime)
{
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/public/r/a.png"), devbackend::ScriptedAnswer{500, {}, "x"});
    EXPECT_FALSE(test::waitForTask(manager.ensureCached(publicUrl(), QStringLiteral("m2"), MessageType::file)));
    ASSERT_TRUE(record(publicUrl()));
    EXPECT_EQ(record(publicUrl())->downloadStatus, MediaDownloadStatus::failed);
    EXPECT_FALSE(record(publicUrl())->localPath);

    const std::optional<QString> path = test::waitForTask(manager.ensureCached(publicUrl(), QStringLiteral("m2"), MessageType::file));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(files.folder()));
    EXPECT_EQ(record(publicUrl())->downloadStatus, MediaDownloadStatus::cached);
}

TEST_F(MediaManagerTest, OpeningARoomChecksRecordedCopies)
{
    const QString path = *test::waitForTask(manager.ensureCached(publicUrl(), QStringLiteral("m3"), MessageType::image));
    const QList<ChatMessage> room = {message(QStringLiteral("m3"), MessageType::image, publicUrl()),
                                     message(QStringLiteral("t"), MessageType::text, QString())};
    ASSERT_TRUE(QFile::remove(path));
    test::waitForTask(manager.validateOnOpen(room));
    EXPECT_EQ(record(publicUrl())->downloadStatus, MediaDownloadStatus::missingLocal);
    EXPECT_EQ(record(publicUrl())->localPath, path);

    writeFile(path, "back");
    test::waitForTask(manager.validateOnOpen(room));
    EXPECT_EQ(record(publicUrl())->downloadStatus, MediaDownloadStatus::cached);
}

TEST_F(MediaManagerTest, TheLocalPathIndexIsEmptyUntilWarmed)
{
    const QString path = *test::waitForTask(manager.ensureCached(publicUrl(), QStringLiteral("m4"), MessageType::image));
    MediaManager fresh(MediaManager::Options{&db, &images, &audio, &files, &saver, &tracker});
    EXPECT_FALSE(fresh.localPathFor(publicUrl()));
    test::waitForTask(fresh.warmLocalPathIndex());
    EXPECT_EQ(fresh.localPathFor(signedUrl()), path);
    fresh.rememberLocalPath(MediaManager::keyFor(publicUrl()), QString());
    EXPECT_FALSE(fresh.localPathFor(publicUrl()));

    // Another account's paths are not answered after a sign-out.
    EXPECT_TRUE(manager.localPathFor(publicUrl()));
    manager.resetForSignOut();
    EXPECT_FALSE(manager.localPathFor(publicUrl()));
}

TEST_F(MediaManagerTest, EvictionDeletesOnlyInsideTheCachesAndDropsTheMp3Rendition)
{
    const QString cached = *test::waitForTask(manager.ensureCached(publicUrl(), QStringLiteral("v1"), MessageType::audio));
    const QString mp3 = audio.putFile(ChatAudioMp3Service::endpointUrl(QStringLiteral("v1")), "mp3", QStringLiteral("mp3")).path;
    test::waitForTask(manager.evictForMessage(QStringLiteral("v1")));
    EXPECT_FALSE(QFile::exists(cached));
    EXPECT_FALSE(QFile::exists(mp3));
    EXPECT_FALSE(audio.getFileFromCache(ChatAudioMp3Service::endpointUrl(QStringLiteral("v1"))));
    EXPECT_FALSE(record(publicUrl()));

    // A record naming a file the user saved elsewhere: the record goes, the file stays.
    const QString saved = writeFile(dir.path() + QStringLiteral("/Downloads/kept.png"), "mine");
    MediaRecord outside;
    outside.id = QStringLiteral("x");
    outside.messageId = QStringLiteral("m5");
    outside.remoteUrl = QStringLiteral("https://cdn.example/kept.png");
    outside.localPath = saved;
    test::waitForTask(db.media().upsertMedia(outside));
    test::waitForTask(manager.evictForUrl(outside.remoteUrl));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_FALSE(record(outside.remoteUrl));

    // The cleaner's way in does the same.
    test::waitForTask(db.media().upsertMedia(outside));
    test::waitForTask(manager.forgetUrl(outside.remoteUrl));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_FALSE(record(outside.remoteUrl));
}

TEST_F(MediaManagerTest, SavingTwiceWritesTwoFilesAndRecordsTheSave)
{
    std::optional<SavedFile> first =
        test::waitForTask(manager.saveToGallery(publicUrl(), "a", QStringLiteral("photo.jpg"), MediaGalleryKind::photo));
    std::optional<SavedFile> second =
        test::waitForTask(manager.saveToGallery(signedUrl(), "b", QStringLiteral("photo.jpg"), MediaGalleryKind::photo));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first->path).fileName(), QStringLiteral("photo.jpg"));
    EXPECT_EQ(QFileInfo(*second->path).fileName(), QStringLiteral("photo (1).jpg"));
    EXPECT_EQ(record(publicUrl())->galleryState, MediaGalleryState::saved);
    EXPECT_TRUE(tracker.isSaved(signedUrl(), MediaGalleryKind::photo));

    // A save that cannot be written: failed, and nothing marked.
    DownloadSaveService nowhere{DownloadSaveService::Options{QStringLiteral("/proc/none"), QStringLiteral("/proc/none")}};
    MediaManager broken(MediaManager::Options{&db, &images, &audio, &files, &nowhere, &tracker});
    const QString other = QStringLiteral("https://cdn.example/other.png");
    EXPECT_FALSE(test::waitForTask(broken.saveToGallery(other, "c", QStringLiteral("c.png"), std::nullopt)));
    EXPECT_EQ(record(other)->galleryState, MediaGalleryState::failed);
    EXPECT_FALSE(tracker.isSaved(other));
}

TEST_F(MediaManagerTest, TheCleanerSeesCachedRecordsByAbsolutePath)
{
    const QString path = *test::waitForTask(manager.ensureCached(publicUrl(), QStringLiteral("m6"), MessageType::image));
    const MediaPrioritySnapshot snapshot = test::waitForTask(manager.loadSnapshot());
    ASSERT_EQ(snapshot.mediaByPath.size(), 1u);
    EXPECT_EQ(snapshot.mediaByPath.begin()->first, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(snapshot.mediaByPath.begin()->second.messageId, QStringLiteral("m6"));
    EXPECT_TRUE(snapshot.mediaByPath.begin()->second.lastAccessed);
}

// The row of a video (or picture) not prefetched caches it through the manager:
// the chat bucket is private, so its public address is never asked for.
TEST_F(MediaManagerTest, AMessagesMediaIsFetchedThroughItsSignedAddressOnly)
{
    const QString object = QStringLiteral("chat_uploads/r/walkthrough.mp4");
    storeMessageWithFile(QStringLiteral("msg-video"), object);
    SignedMediaUrlService signer{SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr}};
    MediaManager::Options options{&db, &images, &audio, &files, &saver, &tracker, {}};
    options.signer = [&signer](QString id, QString address) { return signer.resolve(std::move(id), std::move(address)); };
    MediaManager signing{options};
    const QString address = backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/documents/") + object;

    auto first = signing.ensureCached(address, QStringLiteral("msg-video"), MessageType::video);
    auto second = signing.ensureCached(address, QStringLiteral("msg-video"), MessageType::video);
    const std::optional<QString> path = test::waitForTask(std::move(first));
    ASSERT_TRUE(path);
    EXPECT_EQ(test::waitForTask(std::move(second)), path);
    EXPECT_TRUE(path->startsWith(files.folder()));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/storage/v1/object/public/documents/") + object).size(), 0);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/media/msg-video/signed-url")).size(), 1);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/storage/v1/object/sign/documents/") + object, "GET").size(), 1);
    // Filed under the message's address: the row finds it by that.
    EXPECT_EQ(files.getFileFromCache(address).value_or(CachedMediaFile{}).path, *path);
}

} // namespace
} // namespace tolvik
