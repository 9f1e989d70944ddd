#include "api_context.h"
#include "dev_backend.h"
#include "models/imports/external_import.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/documents/library_imports_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "screens/settings/connectors/github_import_panel.h"
#include "screens/settings/source_imports.h"
#include "widgets/ui/controls/app_button.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <memory>

namespace tolvik {
namespace {

Json githubImportTestRow(const char* id, const char* ref, const char* status = "in_progress",
                         const char* source = "github")
{
    return Json{{"id", id},        {"source_type", source}, {"source_ref", ref},     {"status", status},
                {"import_phase", "fetching"}, {"files_processed", 1}, {"file_count", 4}, {"error_message", nullptr},
                {"root_entity_id", nullptr},  {"last_synced_at", nullptr}, {"created_at", "2026-01-01T00:00:00Z"}};
}

class GitHubImportPanelTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    GitHubImportPanelTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        activeTeam = team;
        devbackend::standInSetGitHubImportRepos(
            backend->store(), me.userId,
            Json::parse(R"([{"full_name": "acme/api", "private": true}, {"full_name": "acme/api-gateway"},
                            {"name": "loose"}, {"private": "yes"}])"));
    }
    ~GitHubImportPanelTest() override { delete panel; }

    void seedImports(const QList<Json>& rows)
    {
        Json list = Json::array();
        for (const Json& row : rows)
            list.push_back(row);
        backend->overrideRoute("GET", QStringLiteral("/api/v1/imports/"),
                               devbackend::ScriptedAnswer::json(200, Json{{"imports", list}}));
    }
    GitHubImportPanel* open()
    {
        GitHubImportPanelOptions options;
        options.progress = importProgressFeedOf(router);
        options.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        options.tokens = [this] { return token; };
        options.calls = LibraryImportCalls::over(service, options.tokens);
        panel = new GitHubImportPanel(window, options);
        host.window.setLayout(new QVBoxLayout);
        host.window.layout()->addWidget(panel);
        if (!test::pumpUntil([this] { return panel->importLoads() >= 1 && !panel->isLoading(); }))
            return nullptr;
        return panel;
    }
    void publish(const Json& data)
    {
        router.route(QStringLiteral("import.progress"), QStringLiteral("imports"), data, me.userId);
        test::drainEvents();
    }
    QStringList shownIds() const
    {
        QStringList ids;
        for (const Json& row : panel->imports())
            ids << QString::fromStdString(row.value("id", std::string()));
        return ids;
    }
    int starts() { return int(backend->requestsTo(QStringLiteral("/api/v1/imports/github"), "POST").size()); }

    test::FakeClock clock;
    QString team;
    std::optional<QString> activeTeam;
    LibraryImportsService service{BackendJsonClient(process_sign_in::tokenSource())};
    ChatInboxRouter router;
    test::SnackWindow host;
    StateContainer root;
    StateContainer window{root,
                          {activeWorkspaceTeamIdProvider.overrideWith(
                              [this](Watch&) { return activeTeam; })}};
    GitHubImportPanel* panel = nullptr;
};

TEST_F(GitHubImportPanelTest, ListsRepositoriesAndOnlyRunningGitHubImports)
{
    seedImports({githubImportTestRow("a", "acme/api"), githubImportTestRow("b", "acme/web", "completed"),
                 githubImportTestRow("c", "Notion", "in_progress", "notion"),
                 githubImportTestRow("d", "acme/ops", "pending")});
    ASSERT_TRUE(open());
    EXPECT_EQ(shownIds(), (QStringList{"a", "d"}));
    EXPECT_EQ(panel->importRows().size(), 2);
    QStringList names;
    for (const Json& repo : panel->repos())
        names << GitHubImportPanel::repoFullName(repo);
    EXPECT_EQ(names, (QStringList{"acme/api", "acme/api-gateway", "loose", ""}));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/imports/"), "GET").last().queryValue(QStringLiteral("team_id")), team);

    // A whole-name match only: the running "acme/api" import spins that row alone.
    EXPECT_TRUE(panel->isImporting(QStringLiteral("acme/api")));
    EXPECT_FALSE(panel->importButton(QStringLiteral("acme/api")));
    EXPECT_FALSE(panel->isImporting(QStringLiteral("acme/api-gateway")));
    EXPECT_TRUE(panel->importButton(QStringLiteral("acme/api-gateway")));
}

TEST_F(GitHubImportPanelTest, AGatewayImportDoesNotSpinAShorterNamedRepository)
{
    seedImports({githubImportTestRow("g", "acme/api-gateway")});
    ASSERT_TRUE(open());
    EXPECT_FALSE(panel->isImporting(QStringLiteral("acme/api")));
    EXPECT_TRUE(panel->importButton(QStringLiteral("acme/api")));
}

TEST_F(GitHubImportPanelTest, EventsChangeOnlyListedImportsAndWhatTheyCarry)
{
    seedImports({githubImportTestRow("a", "acme/api"), githubImportTestRow("b", "acme/web")});
    ASSERT_TRUE(open());
    const QList<Json> before = panel->imports();

    publish(Json{{"import_id", "zzz"}, {"status", "completed"}});
    publish(Json{{"import_id", 1}, {"status", "completed"}});
    EXPECT_EQ(panel->imports(), before);

    publish(Json{{"import_id", "a"}, {"files_processed", 3}});
    Json expected = before[0];
    expected["files_processed"] = 3;
    EXPECT_EQ(panel->imports()[0], expected);
    EXPECT_EQ(panel->imports()[1], before[1]);

    publish(Json{{"import_id", "a"}, {"status", "completed"}, {"files_processed", 4}});
    ASSERT_EQ(panel->importRows().size(), 2);
    EXPECT_EQ(ImportProgressRow::statusText(panel->importRows()[0]->import()), QStringLiteral("Done"));
    clock.advanceMs(GitHubImportPanel::kFinishedShownMs - 1);
    test::drainEvents();
    EXPECT_EQ(shownIds(), (QStringList{"a", "b"}));
    clock.advanceMs(1);
    test::drainEvents();
    EXPECT_EQ(shownIds(), (QStringList{"b"}));
    EXPECT_EQ(panel->importRows().size(), 1);
}

TEST_F(GitHubImportPanelTest, ADoubleTapStartsOneImportThatTheStandInRuns)
{
    seedImports({});
    ASSERT_TRUE(open());
    AppButton* start = panel->importButton(QStringLiteral("acme/api-gateway"));
    ASSERT_TRUE(start);
    start->activate();
    // The first tap redraws the panel and deletes the button it came from, so the second tap
    // lands on the row's new button.
    AppButton* again = panel->importButton(QStringLiteral("acme/api-gateway"));
    ASSERT_TRUE(again);
    again->activate();
    EXPECT_TRUE(panel->isStarting(QStringLiteral("acme/api-gateway")));
    ASSERT_TRUE(test::pumpUntil([this] { return !panel->imports().isEmpty(); }));
    EXPECT_EQ(starts(), 1);
    const Json sent = Json::parse(backend->requestsTo(QStringLiteral("/api/v1/imports/github"), "POST").last().body.toStdString());
    EXPECT_EQ(sent, (Json{{"repo_full_name", "acme/api-gateway"}, {"team_id", team.toStdString()}}));
    EXPECT_FALSE(panel->isStarting(QStringLiteral("acme/api-gateway")));
    EXPECT_TRUE(panel->isImporting(QStringLiteral("acme/api-gateway")));
    EXPECT_FALSE(panel->isImporting(QStringLiteral("acme/api")));
    EXPECT_EQ(panel->imports()[0]["team_id"], team.toStdString());
}

TEST_F(GitHubImportPanelTest, StartRefusalsAndAMissingWorkspaceEndInSnackBars)
{
    seedImports({});
    ASSERT_TRUE(open());
    test::waitForTask(panel->startImport(QStringLiteral("acme/unknown")));
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Import failed: Repository not found"));
    EXPECT_TRUE(panel->imports().isEmpty());

}

TEST_F(GitHubImportPanelTest, NoActiveWorkspaceSendsNothing)
{
    activeTeam.reset();
    seedImports({});
    ASSERT_TRUE(open());
    test::waitForTask(panel->startImport(QStringLiteral("acme/api")));
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Workspace still loading — try again in a moment."));
    EXPECT_EQ(starts(), 0);
    EXPECT_FALSE(panel->isStarting(QStringLiteral("acme/api")));
}

TEST_F(GitHubImportPanelTest, ARepositoryFailureShowsItsDetailInPlaceOfTheList)
{
    seedImports({});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/imports/github/repos"),
                           devbackend::ScriptedAnswer::json(400, Json{{"detail", "GitHub is not connected"}}));
    ASSERT_TRUE(open());
    EXPECT_EQ(panel->detail(), std::optional<QString>(QStringLiteral("GitHub is not connected")));
    EXPECT_FALSE(panel->importButton(QStringLiteral("acme/api")));
    ASSERT_TRUE(panel->refreshButton());

    backend->clearOverrides();
    panel->refreshButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return !panel->isLoading() && !panel->repos().isEmpty(); }));
    EXPECT_FALSE(panel->detail());
}

} // namespace
} // namespace tolvik
