#include "api_context.h"
#include "services/admin/server_admins_service.h"
#include "services/backend/backend_api_exception.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace tolvik {
namespace {

class ServerAdminsServiceTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        devbackend::standInSetServerOwners(backend->store(), {me.email, QStringLiteral("later@example.com")});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    }

    Json bodyOf(const devbackend::HttpRequest& request) { return parseJson(QByteArrayView(request.body)).value_or(Json()); }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ServerAdminsService service{[this] { return token; }, [this] { return &prefs; }};
    test::DevBackendAccount ada;
};

TEST_F(ServerAdminsServiceTest, WorkspacePagesSendOnlyWhatTheyHave)
{
    const QString path = QStringLiteral("/api/v1/admin/server/workspaces");
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{
        {"month", "2026-12"}, {"workspaces", Json::array({Json{{"workspace_id", "w1"}, {"spent_inr", 3}}})},
        {"next_cursor", "30"}}));
    const ServerWorkspacesPage page = test::waitForTask(service.listWorkspaces(QString()));
    ASSERT_EQ(backend->requestsTo(path).size(), 1);
    EXPECT_EQ(backend->requestsTo(path).last().query, QStringLiteral("limit=30"));
    ASSERT_EQ(page.workspaces.size(), 1);
    EXPECT_EQ(page.workspaces[0].month, QStringLiteral("2026-12"));

    test::waitForTask(service.listWorkspaces(QStringLiteral("acme co"), QStringLiteral("30")));
    const devbackend::HttpRequest second = backend->requestsTo(path).last();
    EXPECT_EQ(second.queryValue(QStringLiteral("q")), QStringLiteral("acme co"));
    EXPECT_EQ(second.queryValue(QStringLiteral("cursor")), QStringLiteral("30"));
    EXPECT_EQ(second.queryValue(QStringLiteral("limit")), QStringLiteral("30"));
}

// Long answers of the server's lists are parsed, read and freed without holding the main thread.
TEST_F(ServerAdminsServiceTest, LongListsKeepTheMainThreadTurning)
{
    struct Case
    {
        const char* route;
        Json fields;
        const char* expected;
        std::function<QCoro::Task<QString>(ServerAdminsService&)> call;
    };
    const Case cases[] = {
        {"/api/v1/admin/server/admins", Json{{"unclaimed_owner_emails", Json::array({"later@example.com"})}}, "later@example.com",
         [](ServerAdminsService& admins) -> QCoro::Task<QString> {
             co_return (co_await admins.listAdmins()).unclaimedOwnerEmails.join(QLatin1Char(','));
         }},
        {"/api/v1/admin/server/workspaces", Json{{"month", "2026-12"}, {"next_cursor", "w30"}}, "w30",
         [](ServerAdminsService& admins) -> QCoro::Task<QString> {
             co_return (co_await admins.listWorkspaces(QString())).nextCursor.value_or(QString());
         }},
        {"/api/v1/admin/audit", Json{{"next_cursor", "a30"}}, "a30",
         [](ServerAdminsService& admins) -> QCoro::Task<QString> {
             co_return (co_await admins.listAudit(std::nullopt)).nextCursor.value_or(QString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const test::SlowAnswer big = test::answerSlowToParse(c.fields);
        // A third: copying or freeing the answer on the main thread costs about that much.
        const qint64 bound = big.parseOnMainMs / 3;
        const test::WatchedCall<QString> watched = test::watchMainThreadUnder(c.route, big, bound, [&] {
            // An override answers once.
            backend->overrideRoute("GET", QString::fromLatin1(c.route), {200, {}, big.text});
            return c.call(service);
        });
        EXPECT_EQ(watched.result, QString::fromLatin1(c.expected));
        EXPECT_LT(watched.longestGapMs, bound);
    }
}

TEST_F(ServerAdminsServiceTest, AdminsAndCeilingsAgainstTheStandIn)
{
    EXPECT_EQ(test::waitForTask(service.fetchStanding()), (ServerStanding{true, true}));

    test::waitForTask(service.grant(ada.email));
    ServerAdminsList list = test::waitForTask(service.listAdmins());
    ASSERT_EQ(list.admins.size(), 2);
    EXPECT_TRUE(list.admins[0].isOwner);
    EXPECT_EQ(list.admins[1].id, ada.userId);
    EXPECT_EQ(list.unclaimedOwnerEmails, QStringList{QStringLiteral("later@example.com")});

    test::waitForTask(service.revoke(ada.userId));
    EXPECT_EQ(test::waitForTask(service.listAdmins()).admins.size(), 1);

    // Ada's inbox was told of both changes, in order.
    QList<Json> told;
    for (const auto& [id, entry] : backend->store().inboxAfter(ada.userId, 0, 0, 100)) {
        if (entry.value("type", std::string()) == "server_admin.changed")
            told.append(entry["data"]);
    }
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(ServerStanding::fromJson(told[0]), (ServerStanding{true, false}));
    EXPECT_EQ(ServerStanding::fromJson(told[1]), (ServerStanding{false, false}));

    // Ids that could change the path are refused before anything is sent.
    backend->clearRequestLog();
    for (const char* id : {"", "..", "a/b"}) {
        try {
            test::waitForTask(service.revoke(QString::fromLatin1(id)));
            ADD_FAILURE() << id;
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), 404);
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
        }
        EXPECT_THROW(test::waitForTask(service.setWorkspaceCeiling(QString::fromLatin1(id), 5.0)), BackendApiException);
    }
    EXPECT_TRUE(backend->requestLog().isEmpty());

    const QString team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.userId);
    devbackend::standInSetWorkspaceAi(backend->store(), team, 100, std::nullopt, 3000.0);
    const WorkspaceAiLimit lowered = test::waitForTask(service.setWorkspaceCeiling(team, 2000.0));
    EXPECT_EQ(bodyOf(backend->requestsTo(QStringLiteral("/api/v1/admin/server/workspaces/") + team + QStringLiteral("/ai-ceiling")).last()),
              (Json{{"ceiling_inr", 2000.0}}));
    EXPECT_EQ(lowered.limitInr, 2000.0);
    const WorkspaceAiLimit removed = test::waitForTask(service.setWorkspaceCeiling(team, std::nullopt));
    EXPECT_EQ(bodyOf(backend->requestLog().last()), (Json{{"ceiling_inr", nullptr}}));
    EXPECT_FALSE(removed.ceilingInr);

    const ServerAuditPage audit = test::waitForTask(service.listAudit());
    ASSERT_EQ(audit.entries.size(), 4);
    EXPECT_EQ(audit.entries[0].action, QStringLiteral("ai_limit.workspace_ceiling")) << "newest first";
    EXPECT_EQ(audit.names.value(team), QStringLiteral("Acme"));
    EXPECT_EQ(audit.names.value(ada.userId), QStringLiteral("Ada"));

    // Someone who is not an admin is refused.
    token = ada.accessToken;
    EXPECT_EQ(test::waitForTask(service.fetchStanding()), (ServerStanding{false, false}));
    try {
        test::waitForTask(service.listAdmins());
        ADD_FAILURE() << "listed for a non-admin";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 403);
    }
}

TEST_F(ServerAdminsServiceTest, TheCacheIsPerUserAndNeverFails)
{
    EXPECT_EQ(ServerAdminsService::standingKey(QStringLiteral("u1")), QStringLiteral("server_standing_v1_u1"));
    EXPECT_EQ(ServerAdminsService::adminsKey(QStringLiteral("u1")), QStringLiteral("server_admins_v1_u1"));
    EXPECT_EQ(ServerAdminsService::workspacesKey(QStringLiteral("u1")), QStringLiteral("server_workspaces_v1_u1"));
    EXPECT_EQ(ServerAdminsService::auditKey(QStringLiteral("u1")), QStringLiteral("server_audit_v1_u1"));

    service.writeStanding(QStringLiteral("u1"), ServerStanding{true, false});
    EXPECT_EQ(service.readStanding(QStringLiteral("u1")), (ServerStanding{true, false}));
    EXPECT_FALSE(service.readStanding(QStringLiteral("u2"))) << "another user's copy is never read";

    ServerAdminsList admins = ServerAdminsList::fromJson(Json{
        {"admins", Json::array({Json{{"id", "a"}, {"name", "Ana"}, {"is_owner", true}}})},
        {"unclaimed_owner_emails", Json::array({"o@x.io"})}});
    service.writeAdmins(QStringLiteral("u1"), admins);
    EXPECT_EQ(service.readAdmins(QStringLiteral("u1")), admins);

    ServerAuditPage audit = ServerAuditPage::fromJson(Json{
        {"entries", Json::array({Json{{"id", "e"}, {"action", "x"}, {"created_at", "2026-12-01T10:00:00Z"}}})},
        {"names", Json{{"u", nullptr}}}, {"next_cursor", "c"}});
    service.writeAudit(QStringLiteral("u1"), audit);
    EXPECT_EQ(service.readAudit(QStringLiteral("u1")), audit);

    for (const char* stored : {"not json", "[1,2]", R"({"admins":[3]})"}) {
        prefs.setString(ServerAdminsService::adminsKey(QStringLiteral("u3")), QString::fromLatin1(stored));
        EXPECT_FALSE(service.readAdmins(QStringLiteral("u3"))) << stored;
    }

    ServerAdminsService storeless{AccessTokenSource(), []() -> Preferences* { return nullptr; }};
    storeless.writeStanding(QStringLiteral("u1"), ServerStanding{});
    EXPECT_FALSE(storeless.readStanding(QStringLiteral("u1")));
}

} // namespace
} // namespace tolvik
