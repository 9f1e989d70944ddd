#include "services/cache/media_prefetch_service.h"

#include "models/chat/messages/chat_message.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/media/signed_media_url_service.h"
#include "services/media/stable_key_cache_manager.h"

#include <QTemporaryDir>

#include <algorithm>

namespace tolvik {
namespace {

// Counts the downloads in the air at once.
class CountingTransport final : public HttpTransport
{
public:
    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        ++inFlight;
        most = std::max(most, inFlight);
        urls.append(request.url.path());
        try {
            HttpResponse response = co_await HttpTransport::send(std::move(request));
            --inFlight;
            co_return response;
        } catch (...) {
            --inFlight;
            throw;
        }
    }
    int inFlight = 0;
    int most = 0;
    QStringList urls;
};

class MediaPrefetchTest : public test::ChatMediaBackendTest
{
protected:
    ChatMessage message(const QString& id, MessageType type, const QString& path, int minute)
    {
        ChatMessage m;
        m.id = id;
        m.roomId = roomId;
        m.messageType = type;
        m.fileUrl = path;
        m.createdAt = Instant::fromSeconds(1'700'000'000 + minute * 60);
        return m;
    }
    QStringList signedIds()
    {
        QStringList ids;
        for (const auto& request : backend->requestLog()) {
            const QString path = request.path;
            if (path.endsWith(QStringLiteral("/signed-url")))
                ids.append(path.section(QLatin1Char('/'), -2, -2));
        }
        return ids;
    }

    QTemporaryDir dir;
    CountingTransport transport;
    StableKeyCacheManager images{dir.path() + QStringLiteral("/chatImageCache"), 2'592'000, 500, &transport};
    StableKeyCacheManager audio{dir.path() + QStringLiteral("/chatAudioCache"), 2'592'000, 200, &transport};
    StableKeyCacheManager files{dir.path() + QStringLiteral("/chatFileCache"), 2'592'000, 100, &transport};
    SignedMediaUrlService signer{SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr}};
    MediaPrefetchService service{MediaPrefetchService::Options{&signer, &images, &audio, &files}};
};

TEST_F(MediaPrefetchTest, TextAndVideoMessagesStartNothing)
{
    storeMessageWithFile(QStringLiteral("v"), QStringLiteral("chat_uploads/r/clip.mp4"));
    test::waitForTask(service.prefetchForChat({message(QStringLiteral("t"), MessageType::text, QString(), 1),
                                               message(QStringLiteral("v"), MessageType::video, QStringLiteral("chat_uploads/r/clip.mp4"), 2),
                                               message(QStringLiteral("e"), MessageType::image, QString(), 3)}));
    EXPECT_TRUE(backend->requestLog().isEmpty());
    EXPECT_TRUE(transport.urls.isEmpty());
}

TEST_F(MediaPrefetchTest, NewestFirstAtMostThreeAtOnceAndAFailureStopsNothing)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        const QString path = QStringLiteral("chat_uploads/r/%1.bin").arg(i);
        storeMessageWithFile(id, path);
        messages.append(message(id, i % 3 == 0 ? MessageType::audio : (i % 3 == 1 ? MessageType::file : MessageType::image), path, i));
    }
    // m4's object is gone: its download fails.
    ASSERT_EQ(call("DELETE", QStringLiteral("/storage/v1/object/documents/chat_uploads/r/4.bin")).status, 200);
    backend->clearRequestLog();
    std::reverse(messages.begin(), messages.end());
    std::rotate(messages.begin(), messages.begin() + 4, messages.end()); // not in time order

    test::waitForTask(service.prefetchForChat(messages));
    EXPECT_LE(transport.most, MediaPrefetchService::kConcurrentDownloads);
    EXPECT_GE(transport.most, 1);
    const QStringList ids = signedIds();
    ASSERT_EQ(ids.size(), 10);
    EXPECT_EQ(ids.first(), QStringLiteral("m9"));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        StableKeyCacheManager& cache = i % 3 == 0 ? audio : (i % 3 == 1 ? files : images);
        // Filed under the message's own address, not the signed one.
        EXPECT_EQ(cache.getFileFromCache(QStringLiteral("chat_uploads/r/%1.bin").arg(i)).has_value(), i != 4);
    }
}

TEST_F(MediaPrefetchTest, AValidCachedFileIsNotSignedAgain)
{
    storeMessageWithFile(QStringLiteral("c1"), QStringLiteral("chat_uploads/r/c1.png"));
    images.putFile(QStringLiteral("chat_uploads/r/c1.png"), "seeded", QStringLiteral("png"));
    test::waitForTask(service.prefetchForChat({message(QStringLiteral("c1"), MessageType::image, QStringLiteral("chat_uploads/r/c1.png"), 1)}));
    EXPECT_TRUE(signedIds().isEmpty());
    EXPECT_TRUE(transport.urls.isEmpty());
}

TEST_F(MediaPrefetchTest, OnlyTheFirstTwoHundredOfARoomAreTaken)
{
    // No objects behind them: signing is refused and each download fails, which is enough to count.
    QList<ChatMessage> room;
    for (int i = 0; i < 250; ++i)
        room.append(message(QStringLiteral("n%1").arg(i), MessageType::image, QStringLiteral("chat_uploads/r/n%1.png").arg(i), 1000 - i));
    QMap<QString, QList<ChatMessage>> rooms;
    rooms.insert(roomId, room);
    rooms.insert(QStringLiteral("other"), {message(QStringLiteral("o1"), MessageType::file, QStringLiteral("chat_uploads/o/1.pdf"), 5)});
    test::waitForTask(service.prefetchForChats(rooms));
    const QStringList ids = signedIds();
    EXPECT_EQ(ids.size(), 201);
    EXPECT_TRUE(ids.contains(QStringLiteral("n199")));
    EXPECT_FALSE(ids.contains(QStringLiteral("n200")));
    EXPECT_TRUE(ids.contains(QStringLiteral("o1")));
    EXPECT_EQ(ids.first(), QStringLiteral("n0"));
}

} // namespace
} // namespace tolvik
