#include "services/media/profile_image_cache.h"

#include "services/http/http_transport.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace tolvik {
namespace {

QByteArray pngBytes(QRgb colour)
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ProfileImageCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The test host is loopback: only the backend's own hosts may be.
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        server.setHandler([this](const test::HttpTestServer::Request& request) {
            if (request.path().startsWith("/missing"))
                return test::HttpTestServer::Reply::text(404, "nope");
            if (request.path().startsWith("/huge")) {
                // A real image, but far beyond any profile photo.
                QImage big(1800, 1700, QImage::Format_RGB888); // about 9 MB as BMP
                big.fill(Qt::gray);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                big.save(&buffer, "BMP");
                return test::HttpTestServer::Reply::text(200, bytes);
            }
            if (request.path().startsWith("/page"))
                return test::HttpTestServer::Reply::text(200, "<html>not a photo</html>");
            test::HttpTestServer::Reply reply;
            reply.status = 200;
            reply.headers = {{"Content-Type", "image/png"}};
            reply.body = image;
            return reply;
        });
    }

    void TearDown() override { HttpTransport::setTrustedHosts({}); }

    QString folder() const { return dir.path() + QStringLiteral("/profileImageCache"); }
    QString url(const QString& path) const { return server.url(path).toString(); }

    QTemporaryDir dir;
    test::HttpTestServer server;
    QByteArray image = pngBytes(qRgb(200, 10, 10));
    test::FakeClock clock;
};

TEST_F(ProfileImageCacheTest, OnlyHttpAndHttpsAddressesAreLoaded)
{
    ProfileImageCache cache(folder());
    for (const QString& address : {QString(), QStringLiteral("   "), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("ftp://example.com/a.png"), QStringLiteral("/avatars/a.png"),
                                   QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("http://")}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_FALSE(ProfileImageCache::isLoadableUrl(address));
        EXPECT_FALSE(test::waitForTask(cache.load(address)).has_value());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(ProfileImageCache::isLoadableUrl(QStringLiteral("HTTPS://cdn.example.com/a.png")));
}

TEST_F(ProfileImageCacheTest, DownloadsOnceAndSharesOneFlight)
{
    ProfileImageCache cache(folder());
    const QString address = url(QStringLiteral("/u/1.png"));

    auto first = cache.load(address);
    auto second = cache.load(address);
    EXPECT_EQ(test::waitForTask(std::move(first)), std::optional<QByteArray>(image));
    EXPECT_EQ(test::waitForTask(std::move(second)), std::optional<QByteArray>(image));
    EXPECT_EQ(test::waitForTask(cache.load(address)), std::optional<QByteArray>(image));

    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().first().hasHeader("Authorization"));
    EXPECT_TRUE(QFile::exists(cache.pathFor(address)));
    EXPECT_EQ(cache.fileCount(), 1);
}

TEST_F(ProfileImageCacheTest, StaleAfterSevenDaysAndKeptWhenTheRefreshFails)
{
    ProfileImageCache cache(folder());
    const QString address = url(QStringLiteral("/u/2.png"));
    ASSERT_TRUE(test::waitForTask(cache.load(address)).has_value());

    clock.advanceMs(ProfileImageCache::kDefaultStaleAfterMs - 1000);
    EXPECT_TRUE(cache.cachedFresh(address).has_value());
    test::waitForTask(cache.load(address));
    EXPECT_EQ(server.requests().size(), 1);

    clock.advanceMs(2000);
    EXPECT_FALSE(cache.cachedFresh(address).has_value());
    image = pngBytes(qRgb(10, 200, 10));
    EXPECT_EQ(test::waitForTask(cache.load(address)), std::optional<QByteArray>(image));
    EXPECT_EQ(server.requests().size(), 2);

    // Past another week, with the host answering 404: the old copy still shows.
    clock.advanceMs(ProfileImageCache::kDefaultStaleAfterMs + 1000);
    const QByteArray kept = image;
    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::text(404, ""); });
    EXPECT_EQ(test::waitForTask(cache.load(address)), std::optional<QByteArray>(kept));
}

TEST_F(ProfileImageCacheTest, FailedOrNonImageAnswersAreNotStored)
{
    ProfileImageCache cache(folder());
    EXPECT_FALSE(test::waitForTask(cache.load(url(QStringLiteral("/missing.png")))).has_value());
    EXPECT_FALSE(test::waitForTask(cache.load(url(QStringLiteral("/page.png")))).has_value());
    EXPECT_FALSE(test::waitForTask(cache.load(QStringLiteral("http://127.0.0.1:1/refused.png"))).has_value());
    EXPECT_FALSE(test::waitForTask(cache.load(url(QStringLiteral("/huge.bmp")))).has_value());
    EXPECT_EQ(cache.fileCount(), 0) << QDir(folder()).entryList(QDir::Files).join(',').toStdString();
}

TEST_F(ProfileImageCacheTest, KeepsAtMostTheNewestFiles)
{
    ProfileImageCache cache(folder(), nullptr, 3);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(test::waitForTask(cache.load(url(QStringLiteral("/n/%1.png").arg(i)))).has_value());
        clock.advanceMs(60 * 1000);
    }
    EXPECT_EQ(cache.fileCount(), 3);
    EXPECT_FALSE(QFile::exists(cache.pathFor(url(QStringLiteral("/n/0.png")))));
    EXPECT_FALSE(QFile::exists(cache.pathFor(url(QStringLiteral("/n/1.png")))));
    EXPECT_TRUE(QFile::exists(cache.pathFor(url(QStringLiteral("/n/4.png")))));
}

} // namespace
} // namespace tolvik
