#include "providers/editor/editor_host_data.h"
#include "providers/stages/editor_pipelines.h"
#include "providers/tasks/links/editor_entity_search.h"

#include "core/config/app_constants.h"
#include "models/search/search_result.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/documents/documents_state.h"
#include "providers/editor/editor_lookups.h"
#include "providers/features/workspace_source.h"
#include "providers/stages/stages_state.h"
#include "providers/tasks/store/task_notifier.h"
#include "database/cache/user_key_value_cache.h"
#include "services/auth_http/dio_service.h"
#include "services/stages/stages_service.h"
#include "utils/time/clock.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/documents/document_service.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// The window state of one signed-in member of a stand-in workspace.
class EditorPipelinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Preferences::resetForTesting();
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        owner = backend.createAccount(QStringLiteral("ola@example.com"), QStringLiteral("Ola"));
        guest = backend.createAccount(QStringLiteral("gus@example.com"), QStringLiteral("Gus"));
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), owner.userId);
        backend->addTeamMember(workspace, guest.userId, QStringLiteral("guest"));
        actAs(owner);
    }
    void TearDown() override
    {
        state.reset();
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void actAs(const test::DevBackendAccount& account)
    {
        token = account.accessToken;
        test::showProcessTokens([this] { return std::optional<QString>(token); });
        // One service per window, kept to the end: writes it started may still be on their way.
        snapshotsKept.push_back(std::make_unique<UserKeyValueCache>(account.userId, Clock::instance()));
        snapshots = snapshotsKept.back().get();
        // The account's signed client, as a session makes it, over this account's token.
        const QString current = token;
        auto fresh = [current]() -> QCoro::Task<std::optional<QString>> { co_return current; };
        servicesKept.push_back(std::make_unique<StagesService>(
            std::make_shared<DioService>(DioService::defaultOptions(), nullptr, DioTokens::over(fresh, {})),
            [current] { return std::optional<QString>(current); }, snapshots));
        stages = servicesKept.back().get();
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      signedInUserIdProvider.overrideWithValue(std::optional<QString>(account.userId)),
                      // The holder over the account's token, as the window's session gives it.
                      stagesProvider.overrideWith([service = stages, account](StateContainer&) {
                          return std::make_unique<StagesNotifier>(*service, account.userId, Clock::instance());
                      }),
                  });
    }

    Json define(const Json& request)
    {
        return test::waitForTask(defineEditorPipeline(*state, workspace, request));
    }

    QList<QByteArray> stagePosts()
    {
        QList<QByteArray> bodies;
        for (const auto& request : backend->requestLog()) {
            if (request.method == "POST" && request.path == QLatin1String("/api/v1/stage-groups"))
                bodies.append(request.body);
        }
        return bodies;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount owner;
    test::DevBackendAccount guest;
    QString workspace;
    QString token;
    StateContainer root;
    std::vector<std::unique_ptr<UserKeyValueCache>> snapshotsKept;
    std::vector<std::unique_ptr<StagesService>> servicesKept;
    UserKeyValueCache* snapshots = nullptr;
    StagesService* stages = nullptr;
    std::unique_ptr<StateContainer> state;
};

TEST_F(EditorPipelinesTest, DraftsWithoutTheirShapeFailBeforeAnyRequest)
{
    const struct
    {
        Json request;
        const char* message;
    } cases[] = {
        {Json::object(), "definePipeline: no draft"},
        {Json{{"draft", "key"}}, "definePipeline: no draft"},
        {Json{{"draft", {{"name", "Flow"}}}}, "definePipeline: malformed draft"},
        {Json{{"draft", {{"key", ""}, {"name", "Flow"}}}}, "definePipeline: malformed draft"},
        {Json{{"draft", {{"key", "flow"}, {"name", 3}}}}, "definePipeline: malformed draft"},
    };
    for (const auto& item : cases) {
        try {
            define(item.request);
            ADD_FAILURE() << "no failure for " << item.request.dump();
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), item.message) << item.request.dump();
        }
    }
    EXPECT_TRUE(stagePosts().isEmpty());
}

TEST_F(EditorPipelinesTest, CreateThenUpdateKeepsOnePipelineOfTheKey)
{
    const Json created = define(Json{
        {"create", true},
        {"draft",
         {{"key", "review"},
          {"name", "Review"},
          {"stages", Json::array({Json{{"key", "todo"}}, Json{{"name", "no key"}}, "bare", Json{{"key", "done"}, {"name", "Done"}}})},
          {"terminalStages", Json::array({"done", 4})}}}});
    ASSERT_EQ(created["ok"], true) << created.dump();
    EXPECT_EQ(created["pipeline"]["stages"],
              Json::array({Json{{"key", "todo"}, {"name", "todo"}}, Json{{"key", "done"}, {"name", "Done"}}}));
    EXPECT_EQ(created["pipeline"]["terminal_stages"], Json::array({"done"}));
    EXPECT_EQ(created["pipeline"]["team_id"], workspace.toStdString());
    const Json firstPost = parseJson(QByteArrayView(stagePosts().first())).value_or(Json());
    EXPECT_EQ(firstPost["update"], false);
    EXPECT_EQ(firstPost["applies_to"], Json::array({"task"}));

    // "create" as text is not true: the draft updates the pipeline of its key.
    const Json updated = define(Json{
        {"create", "true"},
        {"draft", {{"key", "review"}, {"name", "Review 2"}, {"stages", Json::array({Json{{"key", "open"}}})}}}});
    ASSERT_EQ(updated["ok"], true) << updated.dump();
    const Json secondPost = parseJson(QByteArrayView(stagePosts().last())).value_or(Json());
    EXPECT_EQ(secondPost["update"], true);
    EXPECT_FALSE(secondPost.contains("applies_to"));

    const std::optional<QList<StageGroup>> held = state->read(stagesProvider).state().groupsOf(workspace);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), 1);
    EXPECT_EQ(held->first().name, QStringLiteral("Review 2"));
    // The cache paints the saved pipeline for the next window.
    std::optional<QList<StageGroup>> cached;
    ASSERT_TRUE(test::pumpUntil([&] {
        cached = test::waitForTask(stages->readGroupsCache(owner.userId, workspace));
        return cached && !cached->isEmpty() && cached->first().name == QStringLiteral("Review 2");
    }));
}

TEST_F(EditorPipelinesTest, RefusalsAreAnsweredAsData)
{
    actAs(guest);
    const Json refused = define(Json{{"create", true}, {"draft", {{"key", "flow"}, {"name", "Flow"}, {"stages", Json::array({Json{{"key", "a"}}})}}}});
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["forbidden"], true);
    EXPECT_EQ(refused["message"], "You can't change this workspace's pipelines");

    actAs(owner);
    // The draft's own workspace wins over the one given: here one the owner is not in.
    const QString elsewhere = backend->createTeam(QStringLiteral("Other"), QStringLiteral("company"), guest.userId);
    const Json foreign = define(Json{{"create", true},
                                     {"draft", {{"key", "flow"}, {"name", "Flow"}, {"teamId", elsewhere.toStdString()},
                                                {"stages", Json::array({Json{{"key", "a"}}})}}}});
    EXPECT_EQ(foreign["forbidden"], true);
    EXPECT_EQ(parseJson(QByteArrayView(stagePosts().last())).value_or(Json())["team_id"], elsewhere.toStdString());
    const Json notAList = define(Json{{"draft", {{"key", "flow"}, {"name", "Flow"}, {"stages", "a,b"}}}});
    EXPECT_EQ(notAList, (Json{{"ok", false}, {"message", "Couldn't change the pipeline"}, {"forbidden", false}}));
    // An update of a key the workspace does not have is the backend's refusal, not forbidden.
    const Json unknown = define(Json{{"draft", {{"key", "nope"}, {"name", ""}, {"stages", Json::array({Json{{"key", "a"}}})}}}});
    EXPECT_EQ(unknown["ok"], false);
    EXPECT_EQ(unknown["forbidden"], false);
    EXPECT_EQ(unknown["message"], "No pipeline with this key");
}

TEST_F(EditorPipelinesTest, ListingWaitsOnlyTheFirstTimeAndLeavesOutOtherKinds)
{
    define(Json{{"create", true}, {"draft", {{"key", "tasks"}, {"name", "Tasks"}, {"stages", Json::array({Json{{"key", "a"}}})}}}});
    backend->store().setMetaJson(QStringLiteral("stage_groups:team:") + workspace,
                                 Json::array({Json{{"id", "g1"}, {"key", "tasks"}, {"name", "Tasks"},
                                                   {"applies_to", Json::array({"task"})}, {"stages", Json::array()}},
                                              Json{{"id", "g2"}, {"key", "goals"}, {"name", "Goals"},
                                                   {"applies_to", Json::array({"goal"})}, {"stages", Json::array()}}}));
    // A fresh window: nothing held, so the first answer waits for the backend.
    actAs(owner);
    test::waitForTask(snapshots->clearUser());
    const Json first = test::waitForTask(listEditorPipelines(*state, workspace));
    ASSERT_EQ(first["pipelines"].size(), 1u) << first.dump();
    EXPECT_EQ(first["pipelines"][0]["key"], "tasks");

    // Held now: answered from the state at once, refreshed behind the answer.
    backend->store().setMetaJson(QStringLiteral("stage_groups:team:") + workspace, Json::array());
    const Json second = test::waitForTask(listEditorPipelines(*state, workspace));
    EXPECT_EQ(second["pipelines"].size(), 1u);
    EXPECT_TRUE(state->read(stagesProvider).isLoading(workspace));
    ASSERT_TRUE(test::pumpUntil([&] { return !state->read(stagesProvider).isLoading(workspace); }));
    EXPECT_EQ(test::waitForTask(listEditorPipelines(*state, workspace))["pipelines"], Json::array());
    EXPECT_EQ(editorPipelinesJson(std::nullopt), Json::array());
}

// A document service with fixed answers.
class EditorHostDocuments final : public DocumentService
{
public:
    QCoro::Task<std::optional<Document>> getDocument(QString id) override
    {
        ++fetches;
        if (fail)
            throw std::runtime_error("offline");
        for (const Document& document : remote) {
            if (document.id == id) {
                Document copy = document;
                co_return copy;
            }
        }
        co_return std::nullopt;
    }
    QCoro::Task<QList<Document>> getDocuments(int, std::optional<QString>) override
    {
        // A copy: co_return of a member would move it away.
        QList<Document> copy = listed;
        co_return copy;
    }

    QList<Document> listed;
    QList<Document> remote;
    bool fail = false;
    int fetches = 0;
};

Document editorHostDocument(const char* id, const char* title, const char* subtype, const char* html,
                            const char* team = "team-x", const char* updated = nullptr)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    if (*subtype)
        document.metadata["content_subtype"] = subtype;
    document.prototypeHtml = QString::fromLatin1(html);
    document.teamId = QString::fromLatin1(team);
    if (updated)
        document.updatedAt = *parseIsoStrict(QString::fromLatin1(updated));
    return document;
}

class EditorHostStateTest : public ::testing::Test
{
protected:
    EditorHostStateTest()
        : state(root, {activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-x"))),
                       documentServiceProvider.overrideWith([this](StateContainer&) {
                           return std::make_unique<DocumentServiceHolder>(&documents);
                       }),
                       allDocumentsProvider.inScope(), taskProvider.inScope()})
    {
    }

    EditorHostDocuments documents;
    StateContainer root;
    StateContainer state;
};

TEST_F(EditorHostStateTest, PrototypePagesComeFromTheListOrTheBackend)
{
    documents.listed = {editorHostDocument("p-listed", "Listed", "prototype", "<p>listed</p>"),
                        editorHostDocument("p-thin", "Thin", "prototype", ""),
                        editorHostDocument("plain", "Plain", "", "<p>not a prototype</p>")};
    documents.remote = {editorHostDocument("p-thin", "Thin", "prototype", "<p>fetched</p>")};
    test::waitForTask(state.read(allDocumentsProvider).refreshDocuments());
    ASSERT_EQ(state.read(allDocumentsProvider).state().allDocuments.size(), 3);

    EXPECT_EQ(test::waitForTask(getEditorPrototype(state, QStringLiteral("p-listed"))),
              (Json{{"html", "<p>listed</p>"}, {"title", "Listed"}}));
    EXPECT_EQ(documents.fetches, 0);
    EXPECT_EQ(test::waitForTask(getEditorPrototype(state, QStringLiteral("p-thin"))),
              (Json{{"html", "<p>fetched</p>"}, {"title", "Thin"}}));
    EXPECT_FALSE(test::waitForTask(getEditorPrototype(state, QStringLiteral("plain"))));
    EXPECT_FALSE(test::waitForTask(getEditorPrototype(state, QStringLiteral("unknown"))));
    // A failed fetch is not the editor's failure.
    documents.fail = true;
    EXPECT_FALSE(test::waitForTask(getEditorPrototype(state, QStringLiteral("p-thin"))));
}

TEST_F(EditorHostStateTest, AnEmptyEntityQueryListsRecentDocumentsThenLiveTasks)
{
    Document archived = editorHostDocument("d-archived", "Old", "", "", "team-x", "2026-03-09T00:00:00Z");
    archived.status = DocumentStatus::archived;
    documents.listed = {editorHostDocument("d-older", "Older", "", "", "team-x", "2026-03-01T00:00:00Z"), archived,
                        editorHostDocument("d-newer", "Newer", "", "", "team-x", "2026-03-05T00:00:00Z")};
    const auto task = [](const char* id, const char* team, const char* updated, bool deleted, bool templ) {
        Json json{{"id", id}, {"title", std::string("Task ") + id}, {"team_id", team}, {"updated_at", updated}};
        if (deleted)
            json["deleted_at"] = "2026-03-02T00:00:00Z";
        // A backend row never marks a template; the template list does.
        return taskFromApiRow(json, Instant::fromSeconds(0)).copyWith({.isTemplate = templ});
    };
    state.read(taskProvider).put({task("t-old", "team-x", "2026-03-01T00:00:00Z", false, false),
                                  task("t-gone", "team-x", "2026-03-08T00:00:00Z", true, false),
                                  task("t-tpl", "team-x", "2026-03-08T00:00:00Z", false, true),
                                  task("t-else", "team-y", "2026-03-08T00:00:00Z", false, false),
                                  task("t-new", "team-x", "2026-03-04T00:00:00Z", false, false)});

    const QList<LinkableEntity> found = test::waitForTask(
        searchEditorEntities(state, QString(), {QStringLiteral("task"), QStringLiteral("document")}));
    QStringList ids;
    for (const LinkableEntity& entity : found)
        ids.append(entity.kind + QLatin1Char(':') + entity.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("document:d-newer"), QStringLiteral("document:d-older"),
                                QStringLiteral("task:t-new"), QStringLiteral("task:t-old")}));
    EXPECT_EQ(found.last().title, QStringLiteral("Task t-old"));
    EXPECT_FALSE(found.last().subtitle);
    EXPECT_FALSE(found.last().matchReason);
}

TEST(EditorHostJson, MentionHitsAndPeopleKeepTheEditorsKeysAndOrder)
{
    const SearchResult withActor = SearchResult::fromJson(Json{
        {"entity_id", "e1"},
        {"title", "Ana"},
        {"type", "human"},
        {"snippet", "said hi"},
        {"navigation", {{"kind", "person"}, {"id", "u-ana"}}},
        {"actor", {{"id", "u-ana"}, {"kind", "human"}, {"avatar_url", "https://x/a.png"}, {"seatable", true}}}});
    const Json hit = editorMentionHit(withActor);
    EXPECT_EQ(hit.dump(), Json({{"type", "human"},
                                {"title", "Ana"},
                                {"subtitle", nullptr},
                                {"snippet", "said hi"},
                                {"sourceId", "u-ana"},
                                {"actor",
                                 {{"id", "u-ana"},
                                  {"kind", "human"},
                                  {"agentType", nullptr},
                                  {"personal", false},
                                  {"own", false},
                                  {"avatarUrl", "https://x/a.png"},
                                  {"seatable", true}}}})
                              .dump());
    const SearchResult bare = SearchResult::fromJson(Json{{"entity_id", "e2"}, {"title", "Plan"}, {"type", "document"}});
    EXPECT_TRUE(editorMentionHit(bare)["actor"].is_null());
    EXPECT_TRUE(editorMentionHit(bare)["sourceId"].is_null());

    EXPECT_EQ(EditorPerson({QStringLiteral("u-1"), QStringLiteral("Bo"), std::nullopt}).toJson().dump(),
              R"({"id":"u-1","name":"Bo","avatarUrl":null})");
}

} // namespace
} // namespace tolvik
