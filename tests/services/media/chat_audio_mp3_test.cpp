#include "services/media/chat_audio_mp3_service.h"

#include "services/chat/chat_media_backend_fixture.h"
#include "services/media/stable_key_cache_manager.h"

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

TEST(ChatAudioMp3Names, SaveNameFromDispositionGivenNameOrSource)
{
    const struct
    {
        const char* disposition;
        const char* given;
        const char* source;
        const char* expected;
    } cases[] = {
        {"attachment; filename*=UTF-8''Voice%20n%C3%B6te.mp3; filename=\"x.mp3\"", "", "", "Voice nöte.mp3"},
        {"attachment; FILENAME = \"Plain name.mp3\"", "", "", "Plain name.mp3"},
        {"attachment; filename*=UTF-8''bad%zz; filename=\"fallback.MP3\"", "", "", "fallback.MP3"},
        {"inline", "voice note.ogg", "https://s/x/y.opus", "voice note.mp3"},
        {"", "", "https://s.example/storage/v1/object/sign/documents/r/Memo%201.opus?token=abc", "Memo 1.mp3"},
        {"", "", "", "audio.mp3"},
        {"", ".ogg", "", ".ogg.mp3"},
        {"", "  archive.tar.gz  ", "", "archive.tar.mp3"},
        {"", "", "https://s/x/bad%ZZname.ogg", "audio.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition + std::string(" | ") + c.given + " | " + c.source);
        EXPECT_EQ(ChatAudioMp3Service::mp3SaveFileName(QString::fromUtf8(c.disposition), QString::fromUtf8(c.given),
                                                       QString::fromUtf8(c.source)),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ChatAudioMp3Names, WhichAudioPlaysThroughTheRendition)
{
    const struct
    {
        const char* name;
        const char* url;
        bool expected;
    } cases[] = {
        {"memo.OPUS", "", true},
        {"memo", "https://s/a/b/voice.webm?token=x.y", true},
        {"memo.m4a", "https://s/a.opus", false},
        {"memo.", "https://s/a.oga", true},
        {"", "https://s/a.weba", true},
        {"", "https://s/a.mp3", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.url);
        EXPECT_EQ(ChatAudioMp3Service::needsMp3Transcode(QString::fromUtf8(c.name), QString::fromUtf8(c.url)), c.expected);
    }
}

class ChatAudioMp3Test : public test::ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatMediaBackendTest::SetUp();
        ASSERT_EQ(call("POST", QStringLiteral("/storage/v1/object/documents/chat_uploads/r/Voice%20memo.ogg"), "OggS-bytes",
                       "audio/ogg")
                      .status,
                  200);
        const Json send{{"id", "v1"}, {"room_id", roomId}, {"content", ""}, {"message_type", "audio"},
                        {"file_url", "chat_uploads/r/Voice memo.ogg"}};
        ASSERT_EQ(call("POST", QStringLiteral("/api/v1/chat/send"), toJsonBytes(send)).status, 200);
        backend->clearRequestLog();
    }
    qsizetype mp3Requests(const QString& id) { return backend->requestsTo(QStringLiteral("/api/v1/chat/media/") + id + QStringLiteral("/audio.mp3")).size(); }

    QTemporaryDir dir;
    StableKeyCacheManager audioCache{dir.path() + QStringLiteral("/chatAudioCache"), 2'592'000, 200};
    std::optional<QString> token;
    ChatAudioMp3Service service{ChatAudioMp3Service::Options{[this] { return token ? token : std::optional(alice.accessToken); },
                                                             nullptr, &audioCache}};
};

TEST_F(ChatAudioMp3Test, EndpointIsOneEncodedSegmentAndItsOwnCacheKey)
{
    EXPECT_EQ(ChatAudioMp3Service::endpointUrl(QStringLiteral("m 1")),
              backend.baseUrl().toString() + QStringLiteral("/api/v1/chat/media/m%201/audio.mp3"));
    EXPECT_EQ(StableKeyCacheManager::keyFor(ChatAudioMp3Service::endpointUrl(QStringLiteral("m1"))),
              ChatAudioMp3Service::endpointUrl(QStringLiteral("m1")));
    for (const char* bad : {"", ".", "..", "a/b"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ChatAudioMp3Service::endpointUrl(QString::fromLatin1(bad)), std::invalid_argument);
    }
}

TEST_F(ChatAudioMp3Test, FetchNamesTheFileFromTheDispositionAndPlayableIsFetchedOnce)
{
    const ChatAudioMp3 mp3 = test::waitForTask(service.fetch(QStringLiteral("v1"), QStringLiteral("given.ogg")));
    EXPECT_EQ(mp3.bytes, "OggS-bytes");
    EXPECT_EQ(mp3.fileName, QStringLiteral("Voice memo.mp3"));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/media/v1/audio.mp3"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().header("Authorization"), "Bearer " + alice.accessToken.toUtf8());

    EXPECT_FALSE(service.cachedPath(QStringLiteral("v1")));
    const QString path = test::waitForTask(service.playablePath(QStringLiteral("v1")));
    EXPECT_TRUE(path.startsWith(audioCache.folder()));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".mp3")));
    EXPECT_EQ(test::waitForTask(service.playablePath(QStringLiteral("v1"))), path);
    EXPECT_EQ(service.cachedPath(QStringLiteral("v1")), path);
    EXPECT_EQ(mp3Requests(QStringLiteral("v1")), 2); // the fetch above, then one for playback
}

TEST_F(ChatAudioMp3Test, UnusableAnswersAndNoSessionFail)
{
    const auto failure = [this](const QString& id) {
        try {
            test::waitForTask(service.fetch(id));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("no failure");
    };
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/media/v1/audio.mp3"), devbackend::ScriptedAnswer{200, {}, {}});
    EXPECT_EQ(failure(QStringLiteral("v1")), QStringLiteral("MP3 fetch failed: 200"));
    EXPECT_EQ(failure(QStringLiteral("unknown")), QStringLiteral("MP3 fetch failed: 404"));
    EXPECT_THROW(test::waitForTask(service.playablePath(QStringLiteral("unknown"))), std::exception);
    EXPECT_EQ(audioCache.fileCount(), 0);

    token = QString();
    backend->clearRequestLog();
    EXPECT_EQ(failure(QStringLiteral("v1")), QStringLiteral("Not signed in"));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
