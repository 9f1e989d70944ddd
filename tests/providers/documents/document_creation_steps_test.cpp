#include "providers/documents/document_creation_steps.h"

#include "dev_backend.h"
#include "models/processes/process_records.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/processes/process_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/processes/process_service.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The workspace the test makes active.
const Provider<ValueNotifier<std::optional<QString>>> creationStepsWorkspace{
    "creationStepsWorkspace", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

class DocumentCreationStepsTest : public ::testing::Test
{
protected:
    DocumentCreationStepsTest()
    {
        AccountSession& session = window.signIn(ada);
        team = backend().createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        const auto tokens = session.credentials().currentToken;
        processes = std::make_unique<ProcessService>(std::make_unique<BackendJsonClient>(tokens), [this]() -> Preferences& {
            return process.context().preferences;
        });
        scope = std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{
                creationStepsWorkspace.inScope(),
                activeWorkspaceTeamIdProvider.overrideWith(
                    [](Watch& w) -> std::optional<QString> { return w.watch(creationStepsWorkspace); }),
                processServiceProvider.overrideWith(
                    [this](StateContainer&) { return std::make_unique<ValueNotifier<ProcessService*>>(processes.get()); }),
                processCreationInFlightProvider.inScope(), allDocumentsProvider.inScope(),
                openDocumentsProvider.inScope()});
        scope->read(creationStepsWorkspace).setState(team);
    }
    ~DocumentCreationStepsTest() override
    {
        scope.reset();
        window.signOut();
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    qsizetype creates() { return backend().requestsTo(QStringLiteral("/api/v1/processes"), "POST").size(); }
    std::optional<QString> primaryId()
    {
        const auto& primary = scope->read(openDocumentsProvider).state().primary;
        return primary ? std::optional<QString>(primary->document.id) : std::nullopt;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QString team;
    std::unique_ptr<ProcessService> processes;
    std::unique_ptr<StateContainer> scope;
};

TEST_F(DocumentCreationStepsTest, TwoQuickPressesCreateOneProcessAndOpenIt)
{
    backend().holdAnswers("POST", QStringLiteral("/api/v1/processes"));
    auto first = createAndOpenProcess(*scope);
    auto second = createAndOpenProcess(*scope);
    EXPECT_EQ(test::waitForTask(std::move(second)), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    EXPECT_TRUE(scope->read(processCreationInFlightProvider).state());
    backend().stopHolding();
    const std::optional<Document> opened = test::waitForTask(std::move(first));
    ASSERT_TRUE(opened);
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(opened->kind, std::optional<QString>(QStringLiteral("process")));
    EXPECT_EQ(opened->title, QStringLiteral("Untitled process"));
    EXPECT_EQ(primaryId(), std::optional<QString>(opened->id));
    EXPECT_EQ(scope->read(allDocumentsProvider).state().allDocuments.value(0).id, opened->id);
    EXPECT_FALSE(scope->read(processCreationInFlightProvider).state());
}

TEST_F(DocumentCreationStepsTest, AWorkspaceSwitchMeanwhileLeavesTheProcessUnopened)
{
    backend().holdAnswers("POST", QStringLiteral("/api/v1/processes"));
    auto creating = createAndOpenProcess(*scope);
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    scope->read(creationStepsWorkspace).setState(QStringLiteral("other-team"));
    backend().stopHolding();
    EXPECT_EQ(test::waitForTask(std::move(creating)), std::nullopt);
    EXPECT_EQ(creates(), 1);
    EXPECT_EQ(primaryId(), std::nullopt);
    EXPECT_FALSE(scope->read(processCreationInFlightProvider).state());
}

TEST_F(DocumentCreationStepsTest, AFailedCreationIsToldAndFreesTheNextOne)
{
    backend().overrideRoute("POST", QStringLiteral("/api/v1/processes"),
                            devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not allowed here"}}));
    QStringList told;
    ProcessCreationCaller caller;
    caller.tellFailure = [&told](const QString& text) { told.append(text); };
    EXPECT_EQ(test::waitForTask(createAndOpenProcess(*scope, caller)), std::nullopt);
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.first().isEmpty());
    EXPECT_FALSE(scope->read(processCreationInFlightProvider).state());
    EXPECT_TRUE(test::waitForTask(createAndOpenProcess(*scope, caller)));
}

TEST(DocumentOfProcess, AProcessWithoutAnUpdateTimeTakesTheCurrentTime)
{
    ProcessDocument process;
    process.id = QStringLiteral("p1");
    process.title = QStringLiteral("Release");
    process.ownerId = QStringLiteral("u1");
    process.visibility = QStringLiteral("team");
    const Instant now = Instant::fromMicros(1'700'000'000'000'000);
    const Document document = documentOfProcess(process, now);
    EXPECT_EQ(document.createdAt, now);
    EXPECT_EQ(document.updatedAt, now);
    EXPECT_EQ(document.teamId, std::nullopt);
    EXPECT_EQ(document.visibility, DocumentVisibility::team);
    EXPECT_EQ(document.userId, std::optional<QString>(QStringLiteral("u1")));

    process.updatedAt = Instant::fromMicros(1'600'000'000'000'000);
    process.teamId = QStringLiteral("t1");
    process.visibility = QStringLiteral("private");
    const Document dated = documentOfProcess(process, now);
    EXPECT_EQ(dated.createdAt, *process.updatedAt);
    EXPECT_EQ(dated.teamId, std::optional<QString>(QStringLiteral("t1")));
    EXPECT_EQ(dated.visibility, DocumentVisibility::private_);
}

} // namespace
} // namespace tolvik
