#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "json_util.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice owns the Acme workspace, Bob is a member, Carol is outside it.
class CycleRoutesTest : public ::testing::Test
{
protected:
    CycleRoutesTest()
    {
        alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = server.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        server->store().setTeamMember(team, bob.userId, QStringLiteral("member"), 0);
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = Json())
    {
        const QList<QPair<QByteArray, QByteArray>> headers{
            qMakePair(QByteArray("Authorization"), ("Bearer " + who.accessToken).toUtf8()),
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), headers);
    }
    static qint64 micros(const Json& cycle, const char* key)
    {
        return devbackend::microsFromIso(QString::fromStdString(cycle[key].get<std::string>())).value_or(0);
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice, bob, carol;
    QString team;
};

// Each write of a workspace's cycles is told to every member (their other clients read the cycles
// again), never to someone outside it; a refused write tells nobody.
TEST_F(CycleRoutesTest, EveryCycleWriteTellsTheWorkspacesMembersAndNobodyElse)
{
    const auto told = [this](const DevBackendAccount& who) {
        std::vector<Json> out;
        for (const auto& entry : server->store().inboxAfter(who.userId, 0, 0, 1000))
            if (entry.second.value("type", "") == "cycles.changed")
                out.push_back(entry.second["data"]);
        return out;
    };
    const HttpResult made = call(alice, "POST", QStringLiteral("/api/v1/cycles/"), Json{{"team_id", team.toStdString()}});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const std::string id = made.json()["data"]["id"];
    const QString path = QStringLiteral("/api/v1/cycles/") + QString::fromStdString(id);
    ASSERT_EQ(call(bob, "PATCH", path, Json{{"name", "Polish"}}).status, 200);
    EXPECT_EQ(call(carol, "PATCH", path, Json{{"name", "Not mine"}}).status, 404);
    EXPECT_EQ(call(bob, "PATCH", path, Json{{"name", 3}}).status, 422);
    ASSERT_EQ(call(alice, "POST", path + QStringLiteral("/close")).status, 200);
    ASSERT_EQ(call(alice, "PUT", QStringLiteral("/api/v1/cycles/settings?team_id=") + team, Json{{"duration_weeks", 3}}).status,
              200);

    struct Change
    {
        Json cycleId;
        const char* action;
        const DevBackendAccount* actor;
    };
    const std::vector<Change> expected{
        {Json(id), "created", &alice}, {Json(id), "renamed", &bob}, {Json(id), "closed", &alice}, {Json(), "settings", &alice}};
    for (const DevBackendAccount* member : {&alice, &bob}) {
        const std::vector<Json> seen = told(*member);
        ASSERT_EQ(seen.size(), expected.size()) << member->userId.toStdString();
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(seen[i]["cycle_id"], expected[i].cycleId) << i;
            EXPECT_EQ(seen[i]["action"], expected[i].action) << i;
            EXPECT_EQ(seen[i]["team_id"], team.toStdString()) << i;
            EXPECT_EQ(seen[i]["actor_id"], expected[i].actor->userId.toStdString()) << i;
        }
    }
    EXPECT_TRUE(told(carol).empty());
}

TEST_F(CycleRoutesTest, SavedSettingsLayTheCyclesOutFromTheStartWeekday)
{
    const QString settings = QStringLiteral("/api/v1/cycles/settings?team_id=") + team;
    const Json values{{"enabled", true}, {"duration_weeks", 3}, {"start_weekday", 3}, {"cooldown_days", 2},
                      {"upcoming_count", 2}, {"default_estimate_hours", 1.5}};
    EXPECT_EQ(call(bob, "PUT", settings, values).status, 403) << "members do not change the settings";
    EXPECT_EQ(call(carol, "GET", settings).status, 403);
    EXPECT_EQ(call(alice, "PUT", settings, Json{{"duration_weeks", 0}}).status, 422);
    const HttpResult saved = call(alice, "PUT", settings, values);
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    EXPECT_EQ(saved.json()["data"]["start_weekday"], 3);
    EXPECT_EQ(saved.json()["data"]["timezone"], "UTC");

    const HttpResult listed = call(bob, "GET", QStringLiteral("/api/v1/cycles/?team_id=") + team);
    ASSERT_EQ(listed.status, 200);
    const Json cycles = listed.json()["data"];
    ASSERT_EQ(cycles.size(), 3u) << "the current cycle and two to come";
    constexpr qint64 day = 86'400'000'000LL;
    for (size_t i = 0; i < cycles.size(); ++i) {
        SCOPED_TRACE(i);
        const Json& cycle = cycles[i];
        EXPECT_EQ(cycle["number"], qint64(i + 1));
        const qint64 start = micros(cycle, "starts_at");
        EXPECT_EQ(start % day, 0) << "at midnight";
        // The first on a Wednesday; each later one 23 days on, so two weekdays later.
        EXPECT_EQ((start / day + 3) % 7 + 1, qint64((2 + 2 * i) % 7 + 1));
        EXPECT_EQ(micros(cycle, "ends_at") - start, 21 * day);
        if (i > 0)
            EXPECT_EQ(start - micros(cycles[i - 1], "ends_at"), 2 * day);
    }
    EXPECT_EQ(cycles[0]["status"], "active");
    EXPECT_EQ(cycles[1]["status"], "upcoming");
    EXPECT_EQ(call(bob, "GET", QStringLiteral("/api/v1/cycles/?team_id=") + team).json()["data"].size(), 3u)
        << "laid out once";
}

} // namespace tolvik::test
