#include "api_context.h"
#include "core/config/app_constants.h"
#include "services/agents/configured_agents_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth_http/dio_request.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/auth_http/api_error_message.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/process_tokens.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// Keeps what each request looked like on its way out.
class AgentsRecordingTransport final : public HttpTransport
{
public:
    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        sent.append(request);
        co_return co_await HttpTransport::send(std::move(request));
    }
    QList<HttpRequest> sent;
};

template<typename T>
std::exception_ptr agentsFailureOf(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Ana, signed in, owns the workspace Acme, where Bo is a member.
class ConfiguredAgentsServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(acme, bo.userId, QStringLiteral("member"));
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
    }
    void TearDown() override
    {
        test::settleRequests();
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    Json lastBody(const QString& path)
    {
        const auto requests = backend->requestsTo(path);
        return requests.isEmpty() || requests.last().body.isEmpty() ? Json()
                                                                    : Json::parse(requests.last().body.toStdString());
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana, bo;
    QString acme;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    AgentsRecordingTransport transport;
    ConfiguredAgentsService service{std::make_shared<DioService>(DioService::defaultOptions(), &transport, test::shownDioTokens()), &prefs};
    const QString root = QStringLiteral("/api/v1/chat/agents");
};

TEST_F(ConfiguredAgentsServiceTest, ListsTheScopeWithoutTheDefaultAgentAndSendsTheTeamOnlyWhenGiven)
{
    const ConfiguredAgentChange mine =
        test::waitForTask(service.create(ConfiguredAgentKind::personal, QStringLiteral("Scout"), acme));
    EXPECT_EQ(lastBody(root).dump(), R"({"display_name":"Scout","kind":"personal"})");
    EXPECT_EQ(mine.agent.kind, ConfiguredAgentKind::personal);
    EXPECT_EQ(mine.agent.workspaceId, std::nullopt);
    EXPECT_TRUE(mine.agent.canEdit);

    const ConfiguredAgentChange shared =
        test::waitForTask(service.create(ConfiguredAgentKind::workspace, QStringLiteral("Helper"), acme));
    EXPECT_EQ(lastBody(root)["team_id"], acme.toStdString());
    EXPECT_EQ(shared.agent.workspaceId, acme);

    const QList<ConfiguredAgent> personal = test::waitForTask(service.list(std::nullopt));
    EXPECT_EQ(backend->requestsTo(root, "GET").last().query, QStringLiteral("limit=100"));
    ASSERT_EQ(personal.size(), 1); // the default agent is not listed
    EXPECT_EQ(personal[0].actorId, mine.agent.actorId);
    EXPECT_EQ(personal[0].name, QStringLiteral("Scout"));

    const QList<ConfiguredAgent> workspace = test::waitForTask(service.list(acme));
    EXPECT_EQ(backend->requestsTo(root, "GET").last().query, QStringLiteral("limit=100&team_id=") + acme);
    ASSERT_EQ(workspace.size(), 1);
    EXPECT_EQ(workspace[0].actorId, shared.agent.actorId);
    EXPECT_EQ(workspace[0].workspaceId, acme);
    EXPECT_TRUE(workspace[0].canEdit);
    EXPECT_EQ(transport.sent.last().headers.contains(qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))),
              true);
}

TEST_F(ConfiguredAgentsServiceTest, AReplyWithoutAnItemsListFailsInsteadOfReadingAsNoAgents)
{
    for (const char* body : {R"({})", R"({"items":{"a":1}})", R"([])"}) {
        backend->overrideRoute("GET", root, devbackend::ScriptedAnswer::json(200, Json::parse(body)));
        EXPECT_TRUE(agentsFailureOf(service.list(std::nullopt))) << body;
    }
    backend->overrideRoute("GET", root, devbackend::ScriptedAnswer::json(200, Json{{"items", Json::array()}}));
    EXPECT_TRUE(test::waitForTask(service.list(std::nullopt)).isEmpty());
}

TEST_F(ConfiguredAgentsServiceTest, BriefsSaveByContentHashAndAStaleBaseIsRefusedDocumentModified)
{
    const QString id = test::waitForTask(service.create(ConfiguredAgentKind::personal, QStringLiteral("Scout"), {})).agent.actorId;
    const QString path = root + QLatin1Char('/') + id;

    const ConfiguredAgentChange first = test::waitForTask(
        service.update(id, ConfiguredAgentPatch::empty(), std::nullopt, ConfiguredAgentBriefEdit{QStringLiteral("v1"), {}}));
    EXPECT_EQ(lastBody(path).dump(), R"({"brief":"v1","brief_base_content_sha256":null})");
    EXPECT_EQ(first.agent.brief.content, QStringLiteral("v1"));
    ASSERT_TRUE(first.agent.brief.contentSha256);

    // Someone else saves on top of the same base.
    const std::exception_ptr stale = agentsFailureOf(
        service.update(id, ConfiguredAgentPatch::empty(), std::nullopt, ConfiguredAgentBriefEdit{QStringLiteral("v2"), {}}));
    EXPECT_EQ(apiErrorCode(stale), QStringLiteral("document_modified"));

    ConfiguredAgentPatch rename;
    rename.displayName = QStringLiteral("Scout II");
    const ConfiguredAgentChange second = test::waitForTask(service.update(
        id, rename, std::nullopt, ConfiguredAgentBriefEdit{QStringLiteral("v2"), first.agent.brief.contentSha256}));
    EXPECT_EQ(lastBody(path).dump(),
              R"({"display_name":"Scout II","brief":"v2","brief_base_content_sha256":")" +
                  first.agent.brief.contentSha256->toStdString() + R"("})");
    EXPECT_EQ(second.agent.name, QStringLiteral("Scout II"));
    EXPECT_NE(second.agent.brief.contentSha256, first.agent.brief.contentSha256);
}

TEST_F(ConfiguredAgentsServiceTest, IdsThatAreNoPathSegmentFailNotFoundBeforeAnythingIsSent)
{
    const qsizetype before = backend->requestLog().size();
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}) {
        for (std::exception_ptr failure : {agentsFailureOf(service.update(id, ConfiguredAgentPatch::empty(), {})),
                                           agentsFailureOf(service.archive(id)), agentsFailureOf(service.restore(id))}) {
            const auto* refusal = failureAs<BackendApiException>(failure);
            if (!refusal) {
                ADD_FAILURE() << "not a not-found refusal for " << id.toStdString();
                continue;
            }
            EXPECT_EQ(refusal->status(), 404);
            EXPECT_EQ(refusal->code(), QStringLiteral("not_found"));
            EXPECT_EQ(refusal->message(), QStringLiteral("Not found"));
        }
    }
    EXPECT_EQ(backend->requestLog().size(), before);
}

TEST_F(ConfiguredAgentsServiceTest, ArchiveAndRestoreAreStoredAndAnotherMembersAgentCannotBeArchived)
{
    const QString id = test::waitForTask(service.create(ConfiguredAgentKind::workspace, QStringLiteral("Helper"), acme)).agent.actorId;
    test::waitForTask(service.archive(id));
    EXPECT_TRUE(test::waitForTask(service.list(acme)).isEmpty());
    EXPECT_TRUE(agentsFailureOf(service.archive(id)));
    test::waitForTask(service.restore(id));
    EXPECT_EQ(test::waitForTask(service.list(acme)).size(), 1);
    EXPECT_EQ(apiErrorCode(agentsFailureOf(service.restore(id))), QStringLiteral("not_archived"));

    test::waitForTask(auth->signInWithPassword(bo.email, bo.password));
    const QList<ConfiguredAgent> seenByBo = test::waitForTask(service.list(acme));
    ASSERT_EQ(seenByBo.size(), 1);
    EXPECT_FALSE(seenByBo[0].canEdit);
    EXPECT_EQ(apiErrorCode(agentsFailureOf(service.archive(id))), QStringLiteral("forbidden"));
}

TEST_F(ConfiguredAgentsServiceTest, OthersPersonalAgentsStayHiddenAndOutsidersOfAWorkspaceAreRefused)
{
    const QString mine = test::waitForTask(service.create(ConfiguredAgentKind::personal, QStringLiteral("Scout"), {})).agent.actorId;
    const QString outside = backend->createTeam(QStringLiteral("Elsewhere"), QStringLiteral("company"), bo.userId);
    test::waitForTask(auth->signInWithPassword(bo.email, bo.password));
    EXPECT_TRUE(test::waitForTask(service.list(std::nullopt)).isEmpty());
    EXPECT_EQ(apiErrorCode(agentsFailureOf(service.archive(mine))), QStringLiteral("not_found"));
    test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
    EXPECT_EQ(apiErrorCode(agentsFailureOf(service.list(outside))), QStringLiteral("forbidden"));
    EXPECT_EQ(apiErrorCode(agentsFailureOf(service.create(ConfiguredAgentKind::workspace, QStringLiteral("X"), outside))),
              QStringLiteral("forbidden"));
}

TEST_F(ConfiguredAgentsServiceTest, ModelOptionsSkipAutoAndUnnamedProvidersAndLabelByIdWhenNeeded)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent/available-models"),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"({"providers":[
        {"provider":"auto","models":[{"id":"auto","label":"Automatic"}]},
        {"provider":"gemini","models":[{"id":"g-pro","label":"Gemini Pro"},{"id":"g-flash"},{"id":4},"x"]},
        {"provider":7,"models":[{"id":"n1","label":"N"}]},
        {"provider":"empty"}, 3]})")));
    EXPECT_EQ(test::waitForTask(service.availableModels()),
              (QList<AgentModelOption>{{QStringLiteral("g-pro"), QStringLiteral("Gemini Pro"), QStringLiteral("gemini")},
                                       {QStringLiteral("g-flash"), QStringLiteral("g-flash"), QStringLiteral("gemini")}}));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/agent/available-models"),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"({"providers":[{"provider":"x","models":{}}]})")));
    EXPECT_TRUE(agentsFailureOf(service.availableModels()));

    // The stand-in's own list.
    const QList<AgentModelOption> served = test::waitForTask(service.availableModels());
    ASSERT_FALSE(served.isEmpty());
    for (const AgentModelOption& option : served)
        EXPECT_NE(option.provider, QStringLiteral("auto"));
}

TEST_F(ConfiguredAgentsServiceTest, PublishedTagsAreCountedInFirstSeenOrder)
{
    const QString path = QStringLiteral("/api/v1/skills/published");
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json::parse(
        R"({"skills":[{"tags":["a","b",3]},{"tags":["b"]},{"key":"no-tags"},"x"]})")));
    EXPECT_EQ(test::waitForTask(service.publishedSkillTags(acme)),
              (QList<SkillTagCount>{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
    EXPECT_EQ(backend->requestsTo(path).last().query, QStringLiteral("team_id=") + acme);

    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json::parse(R"({"skills":[{"tags":"a"}]})")));
    EXPECT_TRUE(agentsFailureOf(service.publishedSkillTags(std::nullopt)));
    EXPECT_TRUE(test::waitForTask(service.publishedSkillTags(std::nullopt)).isEmpty());
}

TEST_F(ConfiguredAgentsServiceTest, ASkillImportPreviewsFoldersThenCommitsThemToTheAgent)
{
    const QString agent = test::waitForTask(service.create(ConfiguredAgentKind::personal, QStringLiteral("Scout"), {})).agent.actorId;
    SkillImportRequest preview;
    preview.dryRun = true;
    preview.tag = skillTagFor(QStringLiteral("Sales Playbook"));
    preview.files = QList<SkillImportSource>{{QStringLiteral("pitch/SKILL.md"), QStringLiteral("# Pitch\nOpen with the problem.")},
                                             {QStringLiteral("pitch/deck.txt"), QStringLiteral("slides")},
                                             {QStringLiteral("notes/todo.txt"), QStringLiteral("later")}};
    preview.agentId = agent;
    preview.teamId = std::nullopt;
    const SkillImportResult previewed = test::waitForTask(service.importSkills(preview));
    EXPECT_EQ(transport.sent.last().receiveTimeoutMs, ConfiguredAgentsService::kImportReceiveTimeoutMs);
    const QList<devbackend::HttpRequest> imports = backend->requestsTo(QStringLiteral("/api/v1/skills/import"));
    EXPECT_EQ(imports.last().query, QStringLiteral("dry_run=true"));
    EXPECT_EQ(Json::parse(imports.last().body.toStdString()).dump(),
              R"({"files":[{"path":"pitch/SKILL.md","content":"# Pitch\nOpen with the problem."},)"
              R"({"path":"pitch/deck.txt","content":"slides"},{"path":"notes/todo.txt","content":"later"}],)"
              R"("tag":"sales-playbook","agent_id":")" + agent.toStdString() + R"("})");
    ASSERT_EQ(previewed.skills.size(), 2);
    EXPECT_EQ(previewed.skills[0].status, QStringLiteral("importable"));
    EXPECT_EQ(previewed.skills[0].description, QStringLiteral("Open with the problem."));
    EXPECT_EQ(previewed.skills[0].files.size(), 2);
    EXPECT_EQ(previewed.skills[1].status, QStringLiteral("skipped"));
    EXPECT_FALSE(previewed.agent);
    ASSERT_TRUE(previewed.commit);

    SkillImportRequest commit = preview;
    commit.dryRun = false;
    commit.commit = previewed.commit;
    commit.paths = QStringList{QStringLiteral("pitch")};
    commit.sourceUrl = std::nullopt;
    const SkillImportResult done = test::waitForTask(service.importSkills(commit));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/skills/import")).last().query, QStringLiteral("dry_run=false"));
    const Json sent = Json::parse(backend->requestsTo(QStringLiteral("/api/v1/skills/import")).last().body.toStdString());
    QStringList keys;
    for (const auto& [key, value] : sent.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("files"), QStringLiteral("tag"), QStringLiteral("paths"),
                                 QStringLiteral("commit"), QStringLiteral("agent_id")}));
    ASSERT_TRUE(done.agent);
    EXPECT_EQ(done.agent->id, agent);
    EXPECT_EQ(done.agent->skillTags, QStringList{QStringLiteral("sales-playbook")});
    EXPECT_TRUE(done.agent->briefWritten);
    EXPECT_EQ(test::waitForTask(service.publishedSkillTags(std::nullopt)),
              (QList<SkillTagCount>{{QStringLiteral("sales-playbook"), 1}}));

    // Every other call keeps the client's own receive time-out.
    test::waitForTask(service.list(std::nullopt));
    EXPECT_EQ(transport.sent.last().receiveTimeoutMs, 30000);
}

TEST_F(ConfiguredAgentsServiceTest, ImportsFromASeededRepositorySendTheAddressFirst)
{
    devbackend::standInPutSkillRepository(backend->store(), QStringLiteral("https://git.example/skills"), QStringLiteral("c0ffee"),
                                          Json::parse(R"([{"path":"triage/README.md","content":"Sort tickets by urgency."}])"));
    SkillImportRequest ask;
    ask.sourceUrl = QStringLiteral("https://git.example/skills");
    ask.tag = QStringLiteral("support");
    ask.teamId = acme;
    const SkillImportResult result = test::waitForTask(service.importSkills(ask));
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/skills/import")).dump(),
              R"({"source_url":"https://git.example/skills","tag":"support","team_id":")" + acme.toStdString() + R"("})");
    EXPECT_EQ(result.commit, QStringLiteral("c0ffee"));
    ASSERT_EQ(result.skills.size(), 1);
    EXPECT_EQ(result.skills[0].status, QStringLiteral("importable"));
}

TEST(ConfiguredAgentsServiceCache, KeysNameTheUserAndScopeAndReadsNeverFail)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    ConfiguredAgentsService service(nullptr, &prefs);
    EXPECT_EQ(ConfiguredAgentsService::cacheKey(QStringLiteral("U"), std::nullopt), QStringLiteral("configured_agents_v3_U_personal"));
    EXPECT_EQ(ConfiguredAgentsService::cacheKey(QStringLiteral("U"), QStringLiteral("T")), QStringLiteral("configured_agents_v3_U_T"));
    EXPECT_EQ(ConfiguredAgentsService::briefDraftsCacheKey(QStringLiteral("U"), std::nullopt),
              QStringLiteral("configured_agent_brief_drafts_v1_U_personal"));

    EXPECT_EQ(service.readCache(QStringLiteral("U"), std::nullopt), std::nullopt);
    ConfiguredAgent agent;
    agent.actorId = QStringLiteral("a1");
    agent.name = QStringLiteral("Scout");
    service.writeCache(QStringLiteral("U"), QStringLiteral("T"), {agent});
    EXPECT_EQ(service.readCache(QStringLiteral("U"), QStringLiteral("T")), QList<ConfiguredAgent>{agent});
    EXPECT_EQ(service.readCache(QStringLiteral("U"), std::nullopt), std::nullopt);

    const QString key = ConfiguredAgentsService::cacheKey(QStringLiteral("U"), std::nullopt);
    for (const char* stored : {"{}", "not json", R"([{"actor_id":3}])"}) {
        prefs.setString(key, QString::fromUtf8(stored));
        EXPECT_EQ(service.readCache(QStringLiteral("U"), std::nullopt), std::nullopt) << stored;
    }
    prefs.setString(key, QStringLiteral(R"([{"actor_id":"a1"},7])"));
    ASSERT_TRUE(service.readCache(QStringLiteral("U"), std::nullopt));
    EXPECT_EQ(service.readCache(QStringLiteral("U"), std::nullopt)->size(), 1);
    prefs.setInt(key, 5); // not a text at all
    EXPECT_EQ(service.readCache(QStringLiteral("U"), std::nullopt), std::nullopt);

    const QString drafts = ConfiguredAgentsService::briefDraftsCacheKey(QStringLiteral("U"), std::nullopt);
    prefs.setString(drafts, QStringLiteral(R"({"a1":"keep","a2":5,"a3":""})"));
    EXPECT_EQ(service.readBriefDrafts(QStringLiteral("U"), std::nullopt),
              (QMap<QString, QString>{{QStringLiteral("a1"), QStringLiteral("keep")}, {QStringLiteral("a3"), QString()}}));
    prefs.setString(drafts, QStringLiteral("[1]"));
    EXPECT_TRUE(service.readBriefDrafts(QStringLiteral("U"), std::nullopt).isEmpty());
    service.writeBriefDrafts(QStringLiteral("U"), QStringLiteral("T"), {{QStringLiteral("a1"), QStringLiteral("draft")}});
    EXPECT_EQ(prefs.getString(ConfiguredAgentsService::briefDraftsCacheKey(QStringLiteral("U"), QStringLiteral("T"))),
              QStringLiteral(R"({"a1":"draft"})"));
}

} // namespace
} // namespace tolvik
