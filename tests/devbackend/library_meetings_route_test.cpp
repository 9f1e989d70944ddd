#include "support/fixtures/devbackend_fixture.h"

#include "devbackend/wire_probes.h"
#include "models/library/library_nodes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

class LibraryMeetingsRouteTest : public ::testing::Test
{
protected:
    LibraryMeetingsRouteTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        Json meetings = Json::array();
        for (const char* source : {"tolvik", "zoom", "in_person", "upload", "tolvik"})
            meetings.push_back(Json{{"node", "meeting"},
                                    {"id", "meeting:s" + std::to_string(meetings.size())},
                                    {"title", source},
                                    {"source", source}});
        meetings.push_back(Json{{"node", "meeting"}, {"id", "meeting:bare"}, {"title", "no source"}});
        server->store().setMeta(QStringLiteral("library:meetings:") + team, QString::fromStdString(meetings.dump()));
    }
    // The titles of one page and its next cursor.
    std::pair<QStringList, Json> level(const QString& query)
    {
        const HttpResult answer =
            http.send("GET", QStringLiteral("/api/v1/library/tree?parent_id=section:meetings&team_id=") + team + query, {},
                      {{"Authorization", QStringLiteral("Bearer %1").arg(ana.accessToken).toUtf8()}});
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        const Json body = Json::parse(answer.body.toStdString());
        const Json& data = body.contains("data") ? body["data"] : body;
        QStringList titles;
        for (const Json& item : data["items"])
            titles << LibraryMeetingNode::fromJson(item).title;
        return {titles, data["next_cursor"]};
    }
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana;
    QString team;
};

TEST_F(LibraryMeetingsRouteTest, TheSourceFilterTakesCallsTogetherAndPagesWithCursors)
{
    EXPECT_EQ(level(QString()).first.size(), 6);
    EXPECT_EQ(level(QStringLiteral("&meeting_source=calls")).first,
              (QStringList{QStringLiteral("tolvik"), QStringLiteral("zoom"), QStringLiteral("tolvik"),
                           QStringLiteral("no source")}));
    EXPECT_EQ(level(QStringLiteral("&meeting_source=in_person")).first, QStringList{QStringLiteral("in_person")});
    EXPECT_EQ(level(QStringLiteral("&meeting_source=upload")).first, QStringList{QStringLiteral("upload")});

    const auto [first, cursor] = level(QStringLiteral("&limit=4"));
    EXPECT_EQ(first.size(), 4);
    ASSERT_TRUE(cursor.is_string());
    const auto [rest, end] = level(QStringLiteral("&limit=4&cursor=") + QString::fromStdString(cursor.get<std::string>()));
    EXPECT_EQ(rest, (QStringList{QStringLiteral("tolvik"), QStringLiteral("no source")}));
    EXPECT_TRUE(end.is_null());
}

} // namespace tolvik::test
