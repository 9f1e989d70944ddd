#include "widgets/chat_media/chat_image_load.h"

#include "services/chat/account_chat_pictures.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/media/signed_media_url_service.h"
#include "services/media/media_manager.h"
#include "services/media/stable_key_cache_manager.h"
#include "support/pump_until.h"
#include "support/fixtures/scratch_chat_database.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// A room's picture over the stand-in: signed, then kept in the account's image cache.
class ChatImageLoadRemoteTest : public test::ChatMediaBackendTest
{
protected:
    QString storePicture(const QString& id, const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString object = QStringLiteral("chat_uploads/r/") + name;
        EXPECT_EQ(call("POST", QStringLiteral("/storage/v1/object/documents/") + object, png, "image/png").status, 200);
        const QString url =
            backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/documents/") + object;
        const Json send{{"id", id}, {"room_id", roomId}, {"content", ""}, {"message_type", "image"}, {"file_url", url}};
        EXPECT_EQ(call("POST", QStringLiteral("/api/v1/chat/send"), toJsonBytes(send)).status, 200);
        backend->clearRequestLog();
        return url;
    }
    qsizetype objectReads(const QString& name)
    {
        qsizetype reads = 0;
        for (const auto& request : backend->requestLog())
            reads += request.path.endsWith(QStringLiteral("/chat_uploads/r/") + name) ? 1 : 0;
        return reads;
    }
    ChatMediaServices services()
    {
        ChatMediaServices media;
        media.pictures = accountChatPictures(&manager, &signer, &images);
        return media;
    }
    ChatImageLoad::State loaded(ChatImageLoad& load)
    {
        test::pumpUntil([&] { return load.state() != ChatImageLoad::State::loading; });
        return load.state();
    }

    QTemporaryDir dir;
    test::ScratchChatDatabase database;
    StableKeyCacheManager images{dir.path() + QStringLiteral("/images"), 2'592'000, 200};
    StableKeyCacheManager audio{dir.path() + QStringLiteral("/audio"), 2'592'000, 200};
    StableKeyCacheManager files{dir.path() + QStringLiteral("/files"), 2'592'000, 200};
    MediaManager manager{MediaManagerOptions{database.get(), &images, &audio, &files}};
    SignedMediaUrlService signer{
        SignedMediaUrlService::Options{[this] { return std::optional<QString>(alice.accessToken); }, nullptr}};
};

TEST_F(ChatImageLoadRemoteTest, AMessagesPictureIsSignedFetchedOnceAndReadFromTheCacheAfter)
{
    const QString url = storePicture(QStringLiteral("p1"), QStringLiteral("pic.png"), {40, 30});
    const ChatImageSource source{url, QStringLiteral("p1"), false, true};

    ChatImageLoad first(source, services());
    ASSERT_EQ(loaded(first), ChatImageLoad::State::loaded);
    EXPECT_EQ(first.image().size(), QSize(40, 30));
    EXPECT_EQ(objectReads(QStringLiteral("pic.png")), 1);

    ChatImageLoad again(source, services());
    ASSERT_EQ(loaded(again), ChatImageLoad::State::loaded);
    EXPECT_EQ(again.image().size(), QSize(40, 30));
    EXPECT_EQ(objectReads(QStringLiteral("pic.png")), 1) << "the second view reads the cached copy";

    // Without the account's pictures nothing is fetched.
    ChatImageLoad bare(source, ChatMediaServices{});
    EXPECT_EQ(loaded(bare), ChatImageLoad::State::failed);
    ChatMediaServices unsigned_;
    unsigned_.pictures = accountChatPictures(&manager, nullptr, &images);
    ChatImageLoad refused(source, unsigned_);
    EXPECT_EQ(loaded(refused), ChatImageLoad::State::failed) << "a message's picture needs its signer";
    EXPECT_EQ(objectReads(QStringLiteral("pic.png")), 1);
}

} // namespace
} // namespace tolvik
