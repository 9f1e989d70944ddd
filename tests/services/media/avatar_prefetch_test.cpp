#include "services/media/avatar_prefetch_service.h"
#include "services/media/profile_image_cache.h"
#include "services/http/http_transport.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

// Downloads that wait until the test lets them finish.
struct HeldDownloads
{
    QStringList started;
    int running = 0;
    int maxRunning = 0;
    QMap<QString, Completer<void>> pending;

    AvatarPrefetchService::Downloader downloader()
    {
        return [this](QString url) -> QCoro::Task<void> {
            started.append(url);
            ++running;
            maxRunning = std::max(maxRunning, running);
            Completer<void> done;
            pending.insert(url, done);
            co_await done.task();
            --running;
            if (url.contains(QStringLiteral("bad")))
                throw std::runtime_error("404");
        };
    }
    void finish(const QString& url) { pending.take(url).complete(); }
};

TEST(AvatarPrefetchTest, SharedMembersDownloadOnceAndFailuresAreSwallowed)
{
    HeldDownloads held;
    AvatarPrefetchService service(
        [](QString teamId) -> QCoro::Task<QStringList> {
            if (teamId == QLatin1String("broken"))
                throw std::runtime_error("no cache");
            if (teamId == QLatin1String("t1"))
                co_return QStringList{QStringLiteral("https://a/ann"), QString(), QStringLiteral("https://a/bad")};
            co_return QStringList{QStringLiteral("https://a/ann"), QStringLiteral("https://a/bo")};
        },
        held.downloader());
    auto all = service.prefetchAll({QStringLiteral("t1"), QStringLiteral("broken"), QStringLiteral("t2")});
    EXPECT_EQ(held.started, (QStringList{QStringLiteral("https://a/ann"), QStringLiteral("https://a/bad"),
                                         QStringLiteral("https://a/bo")}));
    held.finish(QStringLiteral("https://a/bad"));
    held.finish(QStringLiteral("https://a/ann"));
    held.finish(QStringLiteral("https://a/bo"));
    test::waitForTask(std::move(all));
}

TEST(AvatarPrefetchTest, NoFurtherTeamIsReadOnceTheAskerIsGone)
{
    HeldDownloads held;
    QStringList read;
    auto asker = std::make_unique<QObject>();
    Completer<void> firstRead;
    AvatarPrefetchService service(
        [&](QString teamId) -> QCoro::Task<QStringList> {
            read.append(teamId);
            if (teamId == QLatin1String("t1"))
                co_await firstRead.task();
            co_return QStringList{QStringLiteral("https://a/") + teamId};
        },
        held.downloader());
    auto all = service.prefetchAll({QStringLiteral("t1"), QStringLiteral("t2")}, AliveGuard(asker.get()));
    // The asker goes while the first team is being read: the second is not.
    asker.reset();
    firstRead.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !held.pending.isEmpty(); }));
    held.finish(held.pending.firstKey());
    test::waitForTask(std::move(all));
    EXPECT_EQ(read, QStringList{QStringLiteral("t1")});
    EXPECT_EQ(held.started, QStringList{QStringLiteral("https://a/t1")});

    // Without an asker every team is read.
    read.clear();
    held.started.clear();
    auto unguarded = service.prefetchAll({QStringLiteral("t2"), QStringLiteral("t3")});
    ASSERT_TRUE(test::pumpUntil([&] { return held.pending.size() == 2; }));
    held.finish(QStringLiteral("https://a/t2"));
    held.finish(QStringLiteral("https://a/t3"));
    test::waitForTask(std::move(unguarded));
    EXPECT_EQ(read, (QStringList{QStringLiteral("t2"), QStringLiteral("t3")}));
}

TEST(AvatarPrefetchTest, AtMostThreeRunAndEveryOneIsTried)
{
    HeldDownloads held;
    QStringList urls;
    for (int i = 0; i < 10; ++i)
        urls.append(QStringLiteral("https://a/%1%2").arg(i % 3 == 0 ? QStringLiteral("bad") : QStringLiteral("ok")).arg(i));
    AvatarPrefetchService service([urls](QString) -> QCoro::Task<QStringList> { co_return urls; }, held.downloader());
    auto all = service.prefetchAll({QStringLiteral("t1")});
    EXPECT_EQ(held.started.size(), 3);
    while (!held.pending.isEmpty()) {
        held.finish(held.pending.firstKey());
        EXPECT_LE(held.running, 3);
    }
    test::waitForTask(std::move(all));
    EXPECT_EQ(held.started.size(), 10);
    EXPECT_EQ(held.maxRunning, 3);
}

TEST(AvatarPrefetchTest, SinglePrefetchIgnoresEmptyAndErrors)
{
    QStringList seen;
    AvatarPrefetchService service({}, [&seen](QString url) -> QCoro::Task<void> {
        seen.append(url);
        throw std::runtime_error("offline");
        co_return;
    });
    test::waitForTask(service.prefetch(QString()));
    test::waitForTask(service.prefetch(QStringLiteral("https://a/x")));
    EXPECT_EQ(seen, QStringList{QStringLiteral("https://a/x")});
}

TEST(AvatarPrefetchTest, FreshCopiesAreKeptAndStaleOnesFetchedAgain)
{
    test::FakeClock clock;
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(qRgb(10, 200, 10));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    test::HttpTestServer server;
    server.setHandler([&png](const test::HttpTestServer::Request&) {
        test::HttpTestServer::Reply reply;
        reply.headers = {{"Content-Type", "image/png"}};
        reply.body = png;
        return reply;
    });
    QTemporaryDir dir;
    ProfileImageCache cache(dir.path() + QStringLiteral("/profileImageCache"));
    HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")}); // the test host is loopback
    AvatarPrefetchService service({}, AvatarPrefetchService::downloaderInto(cache));
    const QString url = server.url(QStringLiteral("/face.png")).toString();

    test::waitForTask(service.prefetch(url));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(cache.cachedFresh(url));
    test::waitForTask(service.prefetch(url));
    EXPECT_EQ(server.requests().size(), 1);

    clock.advanceMs(ProfileImageCache::kDefaultStaleAfterMs + 1000);
    test::waitForTask(service.prefetch(url));
    EXPECT_EQ(server.requests().size(), 2);
    HttpTransport::setTrustedHosts({});
}

} // namespace
} // namespace tolvik
