#include "services/cache/chat_media_download_service.h"

#include "database/chat/chat_database_helper.h"
#include "models/chat/messages/chat_message.h"
#include "models/common/media_download_notices.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/media/signed_media_url_service.h"
#include "services/http/http_transport.h"
#include "services/media/chat_media_stack.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/media_manager.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/search/saved_media_tracker.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

namespace tolvik {
namespace {

class RecordingNotices final : public MediaDownloadNotices
{
public:
    bool isMounted() const override { return mounted; }
    void showProgress(const QString& text) override { shown.append(QStringLiteral("progress: ") + text); }
    void showAlreadySaved(const QString& kind) override { shown.append(QStringLiteral("already: ") + kind); }
    void showResult(const QString& text, const SavedFile& saved) override
    {
        shown.append(QStringLiteral("result: ") + text + QStringLiteral(" | ") + saved.location + QStringLiteral(" | ") + saved.name);
    }
    void showError(const QString& text) override { shown.append(QStringLiteral("error: ") + text); }
    void hideCurrent() override { shown.append(QStringLiteral("hide")); }

    bool mounted = true;
    QStringList shown;
};

TEST(ChatMediaDownloadNames, DisplayNamesUseATwelveHourClockWithMilliseconds)
{
    const QTimeZone utc = QTimeZone::utc();
    const struct
    {
        QDateTime at;
        const char* kind;
        const char* ext;
        const char* expected;
    } cases[] = {
        {QDateTime(QDate(2025, 3, 7), QTime(21, 5, 3, 42), utc), "Image", "jpg", "Tolvik Image 2025-03-07 at 9.05.03.042 PM.jpg"},
        {QDateTime(QDate(2025, 12, 31), QTime(0, 0, 0, 0), utc), "Video", "mov", "Tolvik Video 2025-12-31 at 12.00.00.000 AM.mov"},
        {QDateTime(QDate(2024, 1, 2), QTime(12, 30, 59, 999), utc), "Audio", "mp3", "Tolvik Audio 2024-01-02 at 12.30.59.999 PM.mp3"},
        {QDateTime(QDate(2024, 1, 2), QTime(11, 59, 1, 5), utc), "Image", "png", "Tolvik Image 2024-01-02 at 11.59.01.005 AM.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatMediaDownloadService::mediaDisplayName(QString::fromLatin1(c.kind), QString::fromLatin1(c.ext), c.at),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ChatMediaDownloadNames, AutoSaveTakesReceivedImagesAndVideosWithAFile)
{
    const auto make = [](const char* id, MessageType type, const char* sender, std::optional<QString> url) {
        ChatMessage m;
        m.id = QString::fromLatin1(id);
        m.messageType = type;
        m.senderId = QString::fromLatin1(sender);
        m.fileUrl = url;
        return m;
    };
    const QList<ChatMessage> messages = {make("a", MessageType::image, "bob", QStringLiteral("x/a.png")),
                                         make("b", MessageType::image, "me", QStringLiteral("x/b.png")),
                                         make("c", MessageType::video, "bob", QStringLiteral("x/c.mp4")),
                                         make("d", MessageType::file, "bob", QStringLiteral("x/d.pdf")),
                                         make("e", MessageType::image, "bob", QString()),
                                         make("f", MessageType::image, "bob", std::nullopt)};
    QStringList ids;
    for (const ChatMessage& m : ChatMediaDownloadService::chatMediaToAutoSave(messages, QStringLiteral("me")))
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

class ChatMediaDownloadTest : public test::ChatMediaBackendTest, protected test::ChatMediaStack
{
protected:
    void put(const QString& path, const QByteArray& bytes)
    {
        ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/public/") + path, bytes, "application/octet-stream").status, 200);
    }
    QString url(const QString& path) const
    {
        return backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/public/") + path;
    }
    qsizetype reads(const QString& path) { return backend->requestsTo(QStringLiteral("/storage/v1/object/public/public/") + path).size(); }
    QStringList savedFiles() const { return QDir(downloads()).entryList(QDir::Files, QDir::Name); }
    QString nameNow(const char* kind, const char* ext) const
    {
        return ChatMediaDownloadService::mediaDisplayName(
            QString::fromLatin1(kind), QString::fromLatin1(ext),
            QDateTime::fromMSecsSinceEpoch(clock.now().millis()).toLocalTime());
    }

    test::FakeClock clock;
    SignedMediaUrlService signer{SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr}};
    ChatAudioMp3Service mp3{ChatAudioMp3Service::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr, &audio}};
    ChatMediaDownloadService service{ChatMediaDownloadService::Options{&signer, &HttpTransport::instance(), &manager, &tracker, &mp3, &saver, [this] { return std::optional<QString>(alice.accessToken); }}};
    std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>();
};

TEST_F(ChatMediaDownloadTest, TwoFastSavesOfOneImageMakeOneDownloadAndALaterSaveNone)
{
    put(QStringLiteral("r/pic.png"), "png");
    const QString address = url(QStringLiteral("r/pic.png")) + QStringLiteral("?token=abc");
    auto first = service.downloadImage(notices, address);
    auto second = service.downloadImage(notices, address);
    test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));
    EXPECT_EQ(reads(QStringLiteral("r/pic.png")), 1);
    const QString name = nameNow("Image", "png");
    EXPECT_EQ(savedFiles(), QStringList{name});
    EXPECT_EQ(notices->shown, (QStringList{QStringLiteral("progress: Downloading image..."),
                                           QStringLiteral("result: Image downloaded successfully! | Downloads | ") + name}));

    notices->shown.clear();
    test::waitForTask(service.downloadImage(notices, url(QStringLiteral("r/pic.png"))));
    EXPECT_EQ(notices->shown, QStringList{QStringLiteral("already: Image")});
    EXPECT_EQ(reads(QStringLiteral("r/pic.png")), 1);
}

TEST_F(ChatMediaDownloadTest, ImagesWithoutAKnownExtensionAreJpgAndPartialAnswersFail)
{
    put(QStringLiteral("r/noext"), "jpeg");
    test::waitForTask(service.downloadImage(notices, url(QStringLiteral("r/noext"))));
    EXPECT_EQ(savedFiles(), QStringList{nameNow("Image", "jpg")});

    put(QStringLiteral("r/part.png"), "part");
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/public/r/part.png"), devbackend::ScriptedAnswer{206, {}, "pa"});
    notices->shown.clear();
    test::waitForTask(service.downloadImage(notices, url(QStringLiteral("r/part.png"))));
    ASSERT_EQ(notices->shown.size(), 2);
    EXPECT_TRUE(notices->shown[1].startsWith(QStringLiteral("error: Failed to download image: ")));
    EXPECT_TRUE(notices->shown[1].contains(QStringLiteral("206")));
    EXPECT_EQ(savedFiles().size(), 1);
    EXPECT_FALSE(tracker.isSaved(url(QStringLiteral("r/part.png"))));

    // Answered in full the next time, it is saved.
    test::waitForTask(service.downloadImage(notices, url(QStringLiteral("r/part.png"))));
    EXPECT_EQ(savedFiles().size(), 2);
}

TEST_F(ChatMediaDownloadTest, FilesAreNamedByKind)
{
    // kind and extension of the display name; no kind: the given name stays.
    const struct
    {
        const char* object;
        const char* given;
        std::optional<MediaGalleryKind> gallery;
        const char* kind;
        const char* ext;
    } cases[] = {
        {"f/1", "Clip.MOV", std::nullopt, "Video", "mov"},
        {"f/2", "notes.txt", std::nullopt, nullptr, nullptr},
        {"f/3", "raw.bin", MediaGalleryKind::video, "Video", "mp4"},
        {"f/4", "memo.m4a?x=1", std::nullopt, "Audio", "m4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        put(QString::fromLatin1(c.object), "data");
        DownloadFileOptions options;
        options.gallery = c.gallery;
        const QString expected = c.kind ? nameNow(c.kind, c.ext) : QString::fromLatin1(c.given);
        test::waitForTask(service.downloadFile(notices, url(QString::fromLatin1(c.object)), QString::fromLatin1(c.given), options));
        EXPECT_TRUE(QFile::exists(downloads() + QLatin1Char('/') + expected)) << savedFiles().join(',').toStdString();
        clock.advanceMs(1);
    }
    EXPECT_TRUE(notices->shown.contains(QStringLiteral("result: File downloaded successfully! | Downloads | notes.txt")));
}

TEST_F(ChatMediaDownloadTest, SilentDownloadsShowNothingEvenWhenTheyFail)
{
    put(QStringLiteral("v/ok.mp4"), "video");
    DownloadFileOptions silent;
    silent.silent = true;
    silent.gallery = MediaGalleryKind::video;
    test::waitForTask(service.downloadFile(notices, url(QStringLiteral("v/ok.mp4")), QStringLiteral("ok.mp4"), silent));
    test::waitForTask(service.downloadFile(notices, url(QStringLiteral("v/ok.mp4")), QStringLiteral("ok.mp4"), silent));
    test::waitForTask(service.downloadFile(notices, url(QStringLiteral("v/missing.mp4")), QStringLiteral("m.mp4"), silent));
    EXPECT_TRUE(notices->shown.isEmpty()) << notices->shown.join('\n').toStdString();
    EXPECT_EQ(savedFiles().size(), 1);

    // A view that is gone gets nothing either.
    notices->mounted = false;
    test::waitForTask(service.downloadFile(notices, url(QStringLiteral("v/missing.mp4")), QStringLiteral("m.mp4")));
    EXPECT_TRUE(notices->shown.isEmpty());
}

TEST_F(ChatMediaDownloadTest, VoiceMessagesAreSavedAsMp3Once)
{
    ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/documents/chat_uploads/r/Voice%20memo.ogg"), "OggS", "audio/ogg").status, 200);
    const Json send{{"id", "voice1"}, {"room_id", roomId}, {"content", ""}, {"message_type", "audio"},
                    {"file_url", "chat_uploads/r/Voice memo.ogg"}};
    ASSERT_EQ(call("POST", QStringLiteral("/api/v1/chat/send"), toJsonBytes(send)).status, 200);

    test::waitForTask(service.downloadAudioAsMp3(notices, QStringLiteral("given.ogg"), QStringLiteral("voice1"),
                                                 QStringLiteral("chat_uploads/r/Voice memo.ogg")));
    EXPECT_EQ(savedFiles(), QStringList{QStringLiteral("Voice memo.mp3")});
    EXPECT_EQ(notices->shown.last(), QStringLiteral("result: Audio downloaded successfully! | Downloads | Voice memo.mp3"));
    test::waitForTask(service.downloadAudioAsMp3(notices, QStringLiteral("given.ogg"), QStringLiteral("voice1"), QString()));
    EXPECT_EQ(notices->shown.last(), QStringLiteral("already: Audio"));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/media/voice1/audio.mp3")).size(), 1);

    test::waitForTask(service.downloadAudioAsMp3(notices, QString(), QStringLiteral("nobody"), QString()));
    EXPECT_EQ(notices->shown.last(), QStringLiteral("error: Failed to download audio: MP3 fetch failed: 404"));
}

TEST_F(ChatMediaDownloadTest, ASaveTheManagerCouldNotWriteShowsNoResultAndStaysUnmarked)
{
    put(QStringLiteral("r/lost.png"), "png");
    DownloadSaveService nowhere{DownloadSaveService::Options{QStringLiteral("/proc/none"), QStringLiteral("/proc/none")}};
    MediaManager broken(MediaManager::Options{&db, &images, &audio, &files, &nowhere, &tracker});
    ChatMediaDownloadService failing(ChatMediaDownloadService::Options{&signer, &HttpTransport::instance(), &broken, &tracker, &mp3, &nowhere, [this] { return std::optional<QString>(alice.accessToken); }});
    test::waitForTask(failing.downloadImage(notices, url(QStringLiteral("r/lost.png"))));
    EXPECT_EQ(notices->shown, (QStringList{QStringLiteral("progress: Downloading image..."), QStringLiteral("hide")}));
    EXPECT_FALSE(tracker.isSaved(url(QStringLiteral("r/lost.png"))));
}

TEST_F(ChatMediaDownloadTest, ASaveInTheAirWhenTheAccountsServiceGoesWritesAndTellsNothing)
{
    put(QStringLiteral("r/late.png"), "png");
    put(QStringLiteral("f/late.txt"), "text");
    auto ending = std::make_unique<ChatMediaDownloadService>(ChatMediaDownloadService::Options{
        &signer, &HttpTransport::instance(), &manager, &tracker, &mp3, &saver,
        [this] { return std::optional<QString>(alice.accessToken); }});
    DownloadImageOptions image;
    image.messageId = QStringLiteral("unknown-message"); // asks the signer first
    auto pictures = ending->downloadImage(notices, url(QStringLiteral("r/late.png")), image);
    auto files = ending->downloadFile(notices, url(QStringLiteral("f/late.txt")), QStringLiteral("late.txt"));
    ending.reset();
    test::waitForTask(std::move(pictures));
    test::waitForTask(std::move(files));
    EXPECT_EQ(notices->shown, (QStringList{QStringLiteral("progress: Downloading image..."),
                                           QStringLiteral("progress: Downloading file...")}));
    EXPECT_TRUE(savedFiles().isEmpty());
    EXPECT_FALSE(tracker.isSaved(url(QStringLiteral("f/late.txt"))));
}

} // namespace
} // namespace tolvik
