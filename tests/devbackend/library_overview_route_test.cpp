#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "devbackend/wire_probes.h"

#include "models/library/library_overview.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

class LibraryOverviewRouteTest : public ::testing::Test
{
protected:
    LibraryOverviewRouteTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = server.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    }
    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    QString page(const char* title, const char* kind, const QString& parent = {})
    {
        Json body{{"title", title}, {"kind", kind}, {"team_id", team.toStdString()}};
        if (!parent.isEmpty())
            body["parent_id"] = parent.toStdString();
        const HttpResult made = call(ana, "POST", QStringLiteral("/api/v1/documents/"), body);
        EXPECT_EQ(made.status, 201) << made.body.toStdString();
        return QString::fromStdString(Json::parse(made.body.toStdString())["id"].get<std::string>());
    }

    FakeClock clock;
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, bo;
    QString team;
};

TEST_F(LibraryOverviewRouteTest, ThePagesUnderACollectionAreSortedByKindAndOthersAreRefused)
{
    const QString handbook = page("Handbook", "collection");
    page("Onboarding", "process", handbook);
    page("Pricing", "decision", handbook);
    page("Weekly sync", "meeting", handbook);
    const QString people = page("People", "collection", handbook);
    page("Hiring", "process", people);

    const HttpResult answer = call(ana, "GET", QStringLiteral("/api/v1/library/overview/") + handbook);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const Json body = Json::parse(answer.body.toStdString());
    const LibraryOverview overview = LibraryOverview::fromJson(body.contains("data") ? body["data"] : body);
    EXPECT_EQ(overview.documentId, handbook);
    ASSERT_EQ(overview.processes.items.size(), 1);
    EXPECT_EQ(overview.processes.items[0].title, QStringLiteral("Onboarding"));
    ASSERT_EQ(overview.decisions.items.size(), 1);
    ASSERT_EQ(overview.meetings.items.size(), 1);
    ASSERT_EQ(overview.collections.size(), 1);
    EXPECT_EQ(overview.collections[0].title, QStringLiteral("People"));
    EXPECT_EQ(overview.collections[0].processes, 1);
    EXPECT_EQ(overview.recent.size(), 4);

    EXPECT_EQ(call(ana, "GET", QStringLiteral("/api/v1/library/overview/nothing-here")).status, 404);
    // Someone outside the team cannot read it.
    EXPECT_EQ(call(bo, "GET", QStringLiteral("/api/v1/library/overview/") + handbook).status, 404);
}

} // namespace tolvik::test
