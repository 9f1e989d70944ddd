#include "services/knowledge/knowledge_streams.h"

#include "dev_backend.h"
#include "http_message.h"
#include "services/knowledge/knowledge_content_service.h"
#include "services/knowledge/knowledge_sources.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

using test::waitForTask;
namespace ks = knowledge_sources;

TEST(MuxedStreamPickTest, TakesThe720StreamElseTheFirstUpTo1080ElseTheHighest)
{
    const auto pick = [](std::vector<int> heights) {
        QList<ks::MuxedStream> streams;
        for (int height : heights)
            streams.append({height, QStringLiteral("s%1").arg(height)});
        return ks::pickMuxedStream(streams);
    };
    EXPECT_EQ(pick({1080, 720, 360}), QStringLiteral("s720"));
    EXPECT_EQ(pick({360, 720, 1080}), QStringLiteral("s720"));
    EXPECT_EQ(pick({2160, 1440}), QStringLiteral("s2160"));
    EXPECT_EQ(pick({360, 2160, 480}), QStringLiteral("s480"));
    EXPECT_EQ(pick({1080, 2160}), QStringLiteral("s1080"));
    EXPECT_FALSE(pick({}));
}

TEST(MuxedStreamPickTest, ReadsTheManifestAndRefusesAnotherShape)
{
    const QList<ks::MuxedStream> streams = ks::muxedStreams(Json::parse(
        R"({"streams": [{"height": 720, "url": "https://m.example/a"}, {"height": 360}, {"url": "https://m.example/b"}]})"));
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[0].height, 720);
    EXPECT_EQ(streams[1].height, 0);
    EXPECT_TRUE(ks::muxedStreams(Json::parse(R"({})")).isEmpty());
    EXPECT_THROW(ks::muxedStreams(Json::parse(R"([1])")), ks::KnowledgeSourceFormatError);
}

// The look-up over the stand-in: its stream-url route and its video site fixture.
class KnowledgeStreamLookupTest : public ::testing::Test
{
protected:
    KnowledgeStreamLookupTest() { process.backend()->clearRequestLog(); }

    KnowledgeStreamLookup lookup(bool signedIn, bool withSite = true)
    {
        KnowledgeStreamLookup::Deps deps;
        if (signedIn)
            deps.tokens = ada.session().credentials().currentToken;
        else
            deps.tokens = [] { return std::optional<QString>(); };
        if (withSite) {
            const QString site = KnowledgeSourceHosts::standIn(process.backend().baseUrl().toString()).videoSiteApi;
            HttpTransport* transport = &process.context().transport;
            deps.makeVideoClient = [this, transport, site]() -> std::unique_ptr<VideoSiteClient> {
                ++clientsMade;
                return std::make_unique<JsonVideoSiteClient>(*transport, site);
            };
        }
        return KnowledgeStreamLookup(std::move(deps));
    }
    int requestsTo(const QString& path) { return process.backend()->requestsTo(path).size(); }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    int clientsMade = 0;
};

const QString kStreamUrlPath = QStringLiteral("/api/v1/dashboard/stream-url");
const QString kSiteStreamsPath = QStringLiteral("/fixtures/knowledge/videosite/api/streams");

TEST_F(KnowledgeStreamLookupTest, TheBackendsAddressComesFirstThroughTheConfiguredBackend)
{
    process.backend()->store().setMetaJson(QStringLiteral("knowledge:streams"),
                                           Json::parse(R"({"dQw4w9WgXcQ": "https://cdn.example/d.mp4"})"));
    const KnowledgeStreamLookup streams = lookup(true);
    EXPECT_EQ(waitForTask(streams.streamFor(QStringLiteral("dQw4w9WgXcQ"))), QStringLiteral("https://cdn.example/d.mp4"));
    const QList<devbackend::HttpRequest> asked = process.backend()->requestsTo(kStreamUrlPath);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(QUrlQuery(asked.first().query).queryItemValue(QStringLiteral("video_id")), QStringLiteral("dQw4w9WgXcQ"));
    EXPECT_EQ(requestsTo(kSiteStreamsPath), 0);
    EXPECT_EQ(clientsMade, 0);
}

TEST_F(KnowledgeStreamLookupTest, ABackendWithoutAnAddressOrARefusalFallsBackToTheSite)
{
    const KnowledgeStreamLookup streams = lookup(true);
    // No "url" for this id: the site's 720 stream of its three.
    EXPECT_EQ(waitForTask(streams.streamFor(QStringLiteral("vid001"))), QStringLiteral("https://media.example/vid001-720.mp4"));
    EXPECT_EQ(requestsTo(kStreamUrlPath), 1);
    EXPECT_EQ(requestsTo(kSiteStreamsPath), 1);
    EXPECT_EQ(clientsMade, 1); // one client per look-up

    devbackend::ScriptedAnswer refused;
    refused.status = 500;
    refused.times = 0;
    refused.body = "{}";
    process.backend()->overrideRoute("GET", kStreamUrlPath, refused);
    process.backend()->store().setMeta(QStringLiteral("knowledge_fixture:videosite_streams"),
                                       QStringLiteral(R"({"streams": [{"height": 2160, "url": "u2160"}, {"height": 1440, "url": "u1440"}]})"));
    EXPECT_EQ(waitForTask(streams.streamFor(QStringLiteral("vid002"))), QStringLiteral("u2160"));
    EXPECT_EQ(clientsMade, 2);
}

TEST_F(KnowledgeStreamLookupTest, SignedOutTheBackendIsNotAskedAndAFailingSiteAnswersNone)
{
    const KnowledgeStreamLookup streams = lookup(false);
    process.backend()->store().setMeta(QStringLiteral("knowledge_fixture:videosite_streams"), QStringLiteral("not json"));
    EXPECT_EQ(waitForTask(streams.streamFor(QStringLiteral("vid001"))), std::nullopt);
    EXPECT_EQ(requestsTo(kStreamUrlPath), 0);
    EXPECT_EQ(requestsTo(kSiteStreamsPath), 1);

    const KnowledgeStreamLookup noSite = lookup(false, false);
    EXPECT_EQ(waitForTask(noSite.streamFor(QStringLiteral("vid001"))), std::nullopt);
}

} // namespace
} // namespace tolvik
