#include "services/desktop_tracker/tracker_classifier.h"
#include "services/time_tracking/time_entries_service.h"

#include "dev_backend.h"
#include "http_message.h"
#include "store.h"
#include "time/time_entry_routes.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The service's classify, counting the answers that came back (or failed).
QCoro::Task<TrackerJudgements> countedClassify(TimeEntriesService& service, int& settled,
                                               std::vector<TrackerClassifiedApp> apps, QStringList sites)
{
    struct Count
    {
        int& settled;
        ~Count() { ++settled; }
    } count{settled};
    co_return co_await service.classify(std::move(apps), std::move(sites));
}

// The classifier over the stand-in's classify, on the test's virtual clock.
class TrackerClassifierTest : public ::testing::Test
{
protected:
    TrackerClassifierTest() { process.backend()->clearRequestLog(); }

    std::unique_ptr<TrackerClassifier> makeClassifier()
    {
        return std::make_unique<TrackerClassifier>(
            [this](std::vector<TrackerClassifiedApp> apps, QStringList sites) {
                return countedClassify(service, settled, std::move(apps), std::move(sites));
            },
            [this](const TrackerJudgements& judged, const QSet<QString>& keys) { applied.push_back({judged, keys}); },
            process.clock(), process.clock());
    }
    QList<devbackend::HttpRequest> requests()
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/time-entries/tracker/classify"));
    }
    static Json bodyOf(const devbackend::HttpRequest& request)
    {
        return parseJson(QByteArrayView(request.body)).value_or(Json());
    }
    // Moves virtual time on and waits for every request it started to be answered.
    void advance(qint64 ms)
    {
        process.clock().advanceMs(ms);
        ASSERT_TRUE(test::pumpUntil([&] { return !classifier->isSending() && settled == requests().size(); }));
    }
    QStringList appIdsOf(const devbackend::HttpRequest& request)
    {
        QStringList ids;
        const Json body = bodyOf(request);
        for (const Json& app : body["apps"])
            ids << QString::fromStdString(app["id"].get<std::string>());
        return ids;
    }
    devbackend::Store& store() { return process.backend()->store(); }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TimeEntriesService service{TimeEntriesService::clientWith(ada.session().credentials().currentToken),
                               [] { return QStringLiteral("Europe/Berlin"); }};
    int settled = 0;
    std::vector<std::pair<TrackerJudgements, QSet<QString>>> applied;
    std::unique_ptr<TrackerClassifier> classifier = makeClassifier();
};

TEST_F(TrackerClassifierTest, TheFirstRequestWaitsForFiveQuietSecondsAndCarriesEverything)
{
    classifier->seenApp(QStringLiteral("com.example.mail"), QStringLiteral("Mail"));
    advance(1000);
    classifier->seenApp(QStringLiteral("com.example.game"), QStringLiteral("Game Hub"));
    classifier->seenSite(QStringLiteral("News.Example"));
    advance(1000);
    classifier->seenApp(QStringLiteral("com.example.mail"), QStringLiteral("Mail")); // seen already
    classifier->seenApp(QStringLiteral("com.example.bank"), QStringLiteral("Bank"));
    advance(4999);
    EXPECT_TRUE(requests().isEmpty());
    advance(1);
    ASSERT_EQ(requests().size(), 1);
    const Json body = bodyOf(requests()[0]);
    EXPECT_EQ(appIdsOf(requests()[0]), (QStringList{"com.example.mail", "com.example.game", "com.example.bank"}));
    EXPECT_EQ(body["apps"][0]["platform"], "macos");
    EXPECT_EQ(body["apps"][0]["name"], "Mail");
    EXPECT_EQ(body["sites"], Json::array({"news.example"}));

    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].second, (QSet<QString>{"app:macos|com.example.mail", "app:macos|com.example.game",
                                                "app:macos|com.example.bank", "site:news.example"}));
    ASSERT_EQ(applied[0].first.apps.size(), 3u);
    EXPECT_EQ(applied[0].first.apps[1].level, TrackerLevel::never);
    EXPECT_EQ(applied[0].first.apps[1].name, QStringLiteral("Game Hub")) << "named from what was sent";
    EXPECT_EQ(applied[0].first.apps[2].level, TrackerLevel::hide);

    // Judged, then seen again: not asked about again.
    classifier->seenApp(QStringLiteral("com.example.game"), QStringLiteral("Game Hub"));
    classifier->seenSite(QStringLiteral("news.example"));
    advance(60'000);
    EXPECT_EQ(requests().size(), 1);
    EXPECT_EQ(process.clock().pendingTimers(), 0);
}

TEST_F(TrackerClassifierTest, LargeBatchesAreSplitAndSpacedFiveSecondsApart)
{
    for (int i = 0; i < 350; ++i)
        classifier->seenApp(QStringLiteral("com.example.app%1").arg(i), QStringLiteral("App %1").arg(i));
    for (int i = 0; i < 150; ++i)
        classifier->seenSite(QStringLiteral("site%1.example").arg(i));
    advance(5000);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(bodyOf(requests()[0])["apps"].size(), 300u);
    EXPECT_EQ(bodyOf(requests()[0])["sites"].size(), 100u);
    EXPECT_EQ(appIdsOf(requests()[0]).front(), QStringLiteral("com.example.app0")) << "in the order seen";
    advance(4999);
    EXPECT_EQ(requests().size(), 1);
    advance(1);
    ASSERT_EQ(requests().size(), 2);
    EXPECT_EQ(bodyOf(requests()[1])["apps"].size(), 50u);
    EXPECT_EQ(bodyOf(requests()[1])["sites"].size(), 50u);
    EXPECT_EQ(appIdsOf(requests()[1]).front(), QStringLiteral("com.example.app300"));
    EXPECT_EQ(applied.size(), 2u);
}

TEST_F(TrackerClassifierTest, UnansweredKeysRetryWithGrowingWaitsAndAreGivenUpAfterSixSends)
{
    devbackend::standInFailTrackerClassify(store(), 1);
    classifier->seenApp(QStringLiteral("a"), QStringLiteral("A"));
    classifier->seenApp(QStringLiteral("b"), QStringLiteral("B"));
    classifier->seenSite(QStringLiteral("c.example"));
    advance(5000);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_TRUE(applied.empty()) << "a failed request applies nothing";
    EXPECT_EQ(classifier->pendingCount(), 3);

    // Every key waits one minute; then the server answers only "a".
    devbackend::standInLimitTrackerClassify(store(), QStringList{QStringLiteral("a")});
    advance(59'999);
    EXPECT_EQ(requests().size(), 1);
    advance(1);
    ASSERT_EQ(requests().size(), 2);
    EXPECT_EQ(appIdsOf(requests()[1]), (QStringList{"a", "b"}));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].second, QSet<QString>{"app:macos|a"});

    // An answer that judges nothing is no answer: nothing applied, the wait doubles.
    devbackend::standInLimitTrackerClassify(store(), QStringList{});
    advance(119'999);
    EXPECT_EQ(requests().size(), 2);
    advance(1);
    ASSERT_EQ(requests().size(), 3);
    EXPECT_EQ(appIdsOf(requests()[2]), QStringList{"b"}) << "an answered key is not retried";
    EXPECT_EQ(bodyOf(requests()[2])["sites"], Json::array({"c.example"}));
    EXPECT_EQ(applied.size(), 1u);

    // Sends four to six go after 4, 8 and 16 minutes; the sixth unanswered send gives up.
    devbackend::standInLimitTrackerClassify(store(), std::nullopt);
    devbackend::standInFailTrackerClassify(store(), 100);
    for (const qint64 minutes : {4, 8, 16}) {
        const int before = int(requests().size());
        advance(minutes * 60'000 - 1);
        EXPECT_EQ(requests().size(), before) << minutes;
        advance(1);
        EXPECT_EQ(requests().size(), before + 1) << minutes;
    }
    EXPECT_EQ(classifier->pendingCount(), 0);
    EXPECT_EQ(process.clock().pendingTimers(), 0);
    classifier->seenApp(QStringLiteral("b"), QStringLiteral("B"));
    advance(3'600'000);
    EXPECT_EQ(requests().size(), 6) << "a key given up is not asked about again";
}

TEST_F(TrackerClassifierTest, DisposeDuringARequestDropsItsAnswer)
{
    classifier->seenApp(QStringLiteral("com.example.mail"), QStringLiteral("Mail"));
    process.clock().advanceMs(5000);
    ASSERT_TRUE(classifier->isSending());
    classifier->dispose();
    ASSERT_TRUE(test::pumpUntil([&] { return settled == 1; }));
    test::drainEvents();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(process.clock().pendingTimers(), 0);
    classifier->seenApp(QStringLiteral("com.example.notes"), QStringLiteral("Notes"));
    EXPECT_EQ(process.clock().pendingTimers(), 0);

    // Destroyed while a request is under way: the answer finds nothing to touch.
    classifier = makeClassifier();
    classifier->seenApp(QStringLiteral("com.example.notes"), QStringLiteral("Notes"));
    process.clock().advanceMs(5000);
    classifier.reset();
    ASSERT_TRUE(test::pumpUntil([&] { return settled == 2; }));
    EXPECT_TRUE(applied.empty());
}

TEST_F(TrackerClassifierTest, ClassifyingInChunksSkipsAFailedChunk)
{
    std::vector<TrackerClassifiedApp> apps;
    for (int i = 0; i < 650; ++i)
        apps.push_back({QStringLiteral("app%1").arg(i), i == 320 ? QStringLiteral("Video") : QStringLiteral("Tool"), QStringLiteral("macos")});
    QStringList sites;
    for (int i = 0; i < 150; ++i)
        sites << QStringLiteral("s%1.example").arg(i);
    int calls = 0;
    const TrackerClassifier::Send send = [&](std::vector<TrackerClassifiedApp> chunk, QStringList chunkSites) {
        if (++calls == 2)
            devbackend::standInFailTrackerClassify(store(), 1);
        return service.classify(std::move(chunk), std::move(chunkSites));
    };
    const TrackerJudgements judged = test::waitForTask(classifyInChunks(send, apps, sites));
    ASSERT_EQ(requests().size(), 5);
    const std::vector<std::pair<std::size_t, std::size_t>> shapes = {{300, 0}, {300, 0}, {50, 0}, {0, 100}, {0, 50}};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(bodyOf(requests()[qsizetype(i)])["apps"].size(), shapes[i].first) << i;
        EXPECT_EQ(bodyOf(requests()[qsizetype(i)])["sites"].size(), shapes[i].second) << i;
    }
    ASSERT_EQ(judged.apps.size(), 350u) << "the second chunk failed and was skipped";
    EXPECT_EQ(judged.apps[299].id, QStringLiteral("app299"));
    EXPECT_EQ(judged.apps[300].id, QStringLiteral("app600"));
    EXPECT_EQ(judged.sites.size(), 150u);
    EXPECT_TRUE(test::waitForTask(classifyInChunks(send, {}, {})).isEmpty());
}

} // namespace
} // namespace tolvik
