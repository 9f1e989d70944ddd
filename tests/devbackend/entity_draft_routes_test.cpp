#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "tasks/entity_draft_routes.h"
#include "store.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Alice's task "plan" in the Acme workspace has an open draft; Carol is outside the workspace.
class EntityDraftRoutesTest : public ::testing::Test
{
protected:
    EntityDraftRoutesTest()
    {
        team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        devbackend::standInPutTask(server->store(), Json{{"id", "plan"},
                                                         {"title", "Plan"},
                                                         {"team_id", team.toStdString()},
                                                         {"visibility", "private"},
                                                         {"created_by", alice.userId.toStdString()}});
        devbackend::standInPutEntityDraft(server->store(), Json{{"id", "d1"},
                                                                {"entity_id", "TASK_plan"},
                                                                {"room_id", "r1"},
                                                                {"snapshot", {{"title", "Better plan"}}}});
    }

    HttpResult post(const DevBackendAccount& who, const QString& path)
    {
        return http.send("POST", QStringLiteral("/api/entities/drafts/") + path, QByteArray(),
                         {{"Authorization", ("Bearer " + who.accessToken).toUtf8()}});
    }

    HttpResult patch(const DevBackendAccount& who, const QString& draftId, const Json& body)
    {
        return http.send("PATCH", QStringLiteral("/api/entities/drafts/") + draftId,
                         QByteArray::fromStdString(body.dump()),
                         {{"Authorization", ("Bearer " + who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
    DevBackendAccount carol = server.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    QString team;
};

TEST_F(EntityDraftRoutesTest, AnEditMergesIntoTheDraftsChangesAndSnapshot)
{
    const HttpResult listed = http.get(QStringLiteral("/api/entities/drafts?entity_id=TASK_plan"), alice.accessToken);
    ASSERT_EQ(listed.status, 200);
    ASSERT_EQ(listed.json()["data"]["drafts"].size(), 1u);

    const HttpResult edited = patch(alice, QStringLiteral("d1"), Json{{"changes", {{"status", "done"}}}});
    ASSERT_EQ(edited.status, 200);
    const Json draft = edited.json()["data"]["draft"];
    EXPECT_EQ(draft["changes"]["status"], "done");
    EXPECT_EQ(draft["snapshot"]["status"], "done");
    EXPECT_EQ(draft["snapshot"]["title"], "Better plan") << "earlier proposals stay";
    EXPECT_EQ(patch(alice, QStringLiteral("d1"), Json{{"changes", "done"}}).status, 422);
    EXPECT_EQ(patch(alice, QStringLiteral("nope"), Json{{"changes", Json::object()}}).status, 404);
}

TEST_F(EntityDraftRoutesTest, SomeoneWhoCannotSeeTheTaskNeitherListsNorEditsItsDraft)
{
    const HttpResult listed = http.get(QStringLiteral("/api/entities/drafts?entity_id=TASK_plan"), carol.accessToken);
    ASSERT_EQ(listed.status, 200);
    EXPECT_TRUE(listed.json()["data"]["drafts"].empty());
    EXPECT_EQ(patch(carol, QStringLiteral("d1"), Json{{"changes", {{"title", "Mine now"}}}}).status, 404);
    EXPECT_EQ(devbackend::standInEntityDraft(server->store(), QStringLiteral("d1"))["snapshot"]["title"], "Better plan");
}

// A view grant reads the task's drafts; only an edit grant changes them or files them into the task.
TEST_F(EntityDraftRoutesTest, AViewGrantReadsTheDraftsAndOnlyAnEditGrantChangesOrFilesThem)
{
    const auto share = [&](const char* method, const QString& path, const Json& body) {
        return http.send(method, path, QByteArray::fromStdString(body.dump()),
                         {{"Authorization", ("Bearer " + alice.accessToken).toUtf8()}, {"Content-Type", "application/json"}});
    };
    const HttpResult granted = share("POST", QStringLiteral("/api/v1/shares"),
                                     Json{{"resource_type", "task"}, {"resource_id", "plan"}, {"target_type", "user"},
                                          {"target_id", carol.userId.toStdString()}, {"permission", "view"}});
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    const HttpResult listed = http.get(QStringLiteral("/api/entities/drafts?entity_id=TASK_plan"), carol.accessToken);
    ASSERT_EQ(listed.status, 200);
    EXPECT_EQ(listed.json()["data"]["drafts"].size(), 1u) << "she reads what is proposed";
    EXPECT_EQ(patch(carol, QStringLiteral("d1"), Json{{"changes", {{"title", "Mine now"}}}}).status, 404);
    EXPECT_EQ(post(carol, QStringLiteral("d1/publish")).status, 404);
    EXPECT_EQ(post(carol, QStringLiteral("d1/discard")).status, 404);
    EXPECT_EQ(devbackend::standInTaskRow(server->store(), QStringLiteral("plan")).value_or(Json())["title"], "Plan");
    EXPECT_EQ(http.send("POST", QStringLiteral("/api/v1/entities/TASK_plan/restore-version?version_number=1"), QByteArray(),
                        {{"Authorization", ("Bearer " + carol.accessToken).toUtf8()}})
                  .status,
              403);

    const QString grant = QString::fromStdString(granted.json().value("id", std::string()));
    ASSERT_EQ(share("PATCH", QStringLiteral("/api/v1/shares/") + grant, Json{{"permission", "edit"}}).status, 200);
    EXPECT_EQ(patch(carol, QStringLiteral("d1"), Json{{"changes", {{"title", "Carol's plan"}}}}).status, 200);
    EXPECT_EQ(post(carol, QStringLiteral("d1/publish")).status, 200);
    EXPECT_EQ(devbackend::standInTaskRow(server->store(), QStringLiteral("plan")).value_or(Json())["title"], "Carol's plan");
}

TEST_F(EntityDraftRoutesTest, FilingRefusesAStaleFingerprintAndAFieldChangedOnBothSidesThenAppliesTheChange)
{
    const HttpResult edited = patch(alice, QStringLiteral("d1"), Json{{"changes", {{"title", "Draft title"}}}});
    ASSERT_EQ(edited.status, 200);
    const std::string fingerprint = edited.json()["data"]["draft"]["fingerprint"];
    const std::string encoded = QUrl::toPercentEncoding(QString::fromStdString(fingerprint)).toStdString();

    EXPECT_EQ(post(alice, QStringLiteral("d1/publish?fingerprint=stale")).json()["error"]["code"], "draft_changed");

    Json live = *devbackend::standInTaskRow(server->store(), QStringLiteral("plan"));
    live["title"] = "Changed live";
    devbackend::standInPutTask(server->store(), live);
    const HttpResult conflict = post(alice, QStringLiteral("d1/publish?fingerprint=") + QString::fromStdString(encoded));
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.json()["error"]["code"], "draft_conflict");
    EXPECT_EQ(conflict.json()["error"]["details"]["fields"], Json::array({"title"}));

    live["title"] = "Plan";
    devbackend::standInPutTask(server->store(), live);
    const HttpResult filed = post(alice, QStringLiteral("d1/publish?fingerprint=") + QString::fromStdString(encoded));
    ASSERT_EQ(filed.status, 200);
    EXPECT_EQ(filed.json()["data"]["draft"]["state"], "filed");
    EXPECT_EQ(devbackend::standInTaskRow(server->store(), QStringLiteral("plan"))->value("title", std::string()),
              "Draft title");
    const HttpResult history = http.get(QStringLiteral("/api/v1/entities/TASK_plan/history?limit=100"), alice.accessToken);
    ASSERT_EQ(history.json()["timeline"].size(), 1u);
    EXPECT_EQ(history.json()["timeline"][0]["snapshot"]["title"], "Draft title");
    EXPECT_EQ(post(alice, QStringLiteral("d1/discard")).status, 409) << "a filed draft is closed";
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/entities/TASK_plan/history"), carol.accessToken).status, 404);
}

} // namespace tolvik::test

namespace tolvik::test {

TEST_F(EntityDraftRoutesTest, ATaskWriteThatChangesWhatAVersionKeepsIsSavedAsAVersionAndCanBeRestored)
{
    const QString path = QStringLiteral("/api/v1/tasks/plan");
    ASSERT_EQ(http.putJson(path, Json{{"title", "Plan v2"}, {"quest_document", "Step one"}}, alice.accessToken).status, 200);
    // Nothing a version keeps: no new version.
    ASSERT_EQ(http.putJson(path, Json{{"estimated_hours", 3}}, alice.accessToken).status, 200);
    ASSERT_EQ(http.putJson(path, Json{{"status", "done"}, {"depends_on", {"a", "b"}}}, alice.accessToken).status, 200);

    const Json timeline =
        http.get(QStringLiteral("/api/v1/entities/TASK_plan/history?limit=100"), alice.accessToken).json()["timeline"];
    ASSERT_EQ(timeline.size(), 2u);
    EXPECT_EQ(timeline[0]["version_number"], 2) << "newest first";
    EXPECT_EQ(timeline[0]["snapshot"]["status"], "done");
    EXPECT_EQ(timeline[0]["snapshot"]["depends_on"], Json::array({"a", "b"}));
    EXPECT_EQ(timeline[1]["snapshot"]["title"], "Plan v2");
    EXPECT_EQ(timeline[1]["snapshot"]["quest_document"], "Step one");
    EXPECT_EQ(timeline[1]["changed_by"], alice.userId.toStdString());

    ASSERT_EQ(http.putJson(path, Json{{"title", "Plan v3"}, {"quest_document", "Rewritten"}}, alice.accessToken).status, 200);
    const HttpResult restored = http.send("POST", QStringLiteral("/api/v1/entities/TASK_plan/restore-version?version_number=1"),
                                          QByteArray(), {{"Authorization", ("Bearer " + alice.accessToken).toUtf8()}});
    ASSERT_EQ(restored.status, 200);
    const std::optional<Json> row = devbackend::standInTaskRow(server->store(), QStringLiteral("plan"));
    EXPECT_EQ(row->value("title", std::string()), "Plan v2");
    EXPECT_EQ(row->value("quest_document", std::string()), "Step one") << "the body comes back too";
}

} // namespace tolvik::test
