#include "api_context.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class SearchRoutesStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ana = server.createAccount(QStringLiteral("ana@x.io"), QStringLiteral("Ana Lind"));
        bo = server.createAccount(QStringLiteral("bo@x.io"), QStringLiteral("Bo Berg"));
        outsider = server.createAccount(QStringLiteral("eve@y.io"), QStringLiteral("Eve Stone"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        server->addTeamMember(team, bo.userId, QStringLiteral("member"));
    }

    void putTask(const char* id, const char* title, const QString& teamId, const QString& creator,
                 Json extra = Json::object())
    {
        Json row{{"id", id},
                 {"title", title},
                 {"status", "todo"},
                 {"created_by", creator.toStdString()},
                 {"created_at", "2026-01-05T09:00:00Z"},
                 {"updated_at", "2026-01-05T09:00:00Z"}};
        if (!teamId.isEmpty())
            row["team_id"] = teamId.toStdString();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row[it.key()] = it.value();
        devbackend::standInPutTask(server->store(), row);
    }

    // The hits of one search as "type:entity_id", in order.
    QStringList hits(const DevBackendAccount& who, const char* q, Json types = Json())
    {
        Json query{{"q", q}, {"limit", 20}, {"scope", "all"}};
        if (!types.is_null())
            query["types"] = types;
        const HttpResult answer = http.postJson(QStringLiteral("/api/v1/search"), query, who.accessToken);
        EXPECT_EQ(answer.status, 200);
        QStringList out;
        last = answer.json().value("items", Json::array());
        for (const Json& item : last)
            out << QString::fromStdString(item.value("type", std::string()) + ":" + item.value("entity_id", std::string()));
        return out;
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana;
    DevBackendAccount bo;
    DevBackendAccount outsider;
    QString team;
    Json last;
};

TEST_F(SearchRoutesStandIn, TasksAreFoundByEveryWordOfTheirTitleOnlyByThoseWhoSeeThem)
{
    putTask("t-sign", "Sign off the checklist", team, ana.userId);
    putTask("t-sub", "Sign the release notes", team, ana.userId, Json{{"parent_ids", Json::array({"t-sign"})}});
    putTask("t-own", "Sign off my taxes", QString(), ana.userId);
    putTask("t-gone", "Sign off the old plan", team, ana.userId, Json{{"deleted_at", "2026-01-06T00:00:00Z"}});
    putTask("t-tpl", "Sign off template", team, ana.userId, Json{{"is_template", true}});

    struct Case
    {
        const DevBackendAccount* who;
        const char* q;
        QStringList expected;
    };
    const Case cases[] = {
        // The creator sees the workspace task, the subtask (typed so) and the personal one.
        {&ana, "sign OFF", {QStringLiteral("task:t-sign"), QStringLiteral("task:t-own")}},
        {&ana, "sign release", {QStringLiteral("subtask:t-sub")}},
        // A workspace member sees the workspace's tasks, not another member's personal one.
        {&bo, "sign off", {QStringLiteral("task:t-sign")}},
        // Someone outside the workspace sees none of them.
        {&outsider, "sign", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(hits(*c.who, c.q), c.expected) << last.dump();
    }
    hits(ana, "checklist");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["navigation"], (Json{{"kind", "task"}, {"id", "t-sign"}}));
    EXPECT_EQ(last[0]["title"], "Sign off the checklist");
    // Asked for chats only, tasks stay out.
    EXPECT_EQ(hits(ana, "checklist", Json::array({"chat"})), QStringList());
}

TEST_F(SearchRoutesStandIn, MessageSnippetsCarryMentionsAsTheirNamesAndStayInTheirRoom)
{
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), team, ana.userId,
                                            {ana.userId, bo.userId});
    const QString token = QStringLiteral("@[user:%1:Bo Berg] please check the release notes, @[task:t1:Odd\\] name]")
                              .arg(bo.userId);
    const HttpResult sent = http.postJson(QStringLiteral("/api/v1/chat/send"),
                                          Json{{"id", "m1"}, {"room_id", room.toStdString()}, {"content", token.toStdString()}},
                                          ana.accessToken, {{"Idempotency-Key", "m1"}});
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();

    EXPECT_EQ(hits(bo, "release notes"), QStringList{QStringLiteral("chat:m1")});
    EXPECT_EQ(last[0]["snippet"], "@Bo Berg please check the release notes, @Odd] name");
    // The display name is what is searched, the markup's id is not.
    EXPECT_EQ(hits(bo, "Bo Berg please").size(), 1);
    EXPECT_EQ(hits(bo, bo.userId.left(8).toStdString().c_str()), QStringList());
    // Not a member of the room: never a result.
    EXPECT_EQ(hits(outsider, "release notes"), QStringList());

    EXPECT_EQ(devbackend::standInMentionDisplayText(QStringLiteral("plain @ana and @[cut:x")),
              QStringLiteral("plain @ana and @[cut:x"));
}

} // namespace
} // namespace tolvik::test
