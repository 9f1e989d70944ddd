#include "screens/automations/create_trigger_sheet.h"

#include "core/config/app_constants.h"
#include "core/features/feature_policy.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/agents/agent_trigger_notifier.h"
#include "providers/agents/automation_editor_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/processes/process_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/http/http_transport.h"
#include "support/fixtures/agent_task_client.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/panels/panel_route.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_switch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QTest>

namespace tolvik {

class CreateTriggerSheetTest : public ::testing::Test
{
protected:
    static constexpr const char* kTriggers = "/api/v1/agent-tasks/triggers";

    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    }

    void TearDown() override
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            route->dismiss();
        test::drainEvents();
        scope.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    CreateTriggerSheet& open(CreateTriggerSheet::Options options, bool team = true, bool admin = false,
                             std::optional<QString> user = std::nullopt)
    {
        const QString userId = user.value_or(ana.userId);
        std::vector<ProviderOverride> overrides;
        overrides.push_back(agentTriggersProvider.overrideWith([this](StateContainer&) {
            return std::make_unique<AgentTriggerNotifier>(
                AgentTriggerNotifier::Deps{service.get(), [this] { return std::optional<QString>(acme); }});
        }));
        overrides.push_back(automationTeamWorkspaceProvider.overrideWithValue(team));
        overrides.push_back(isActiveTeamAdminProvider.overrideWithValue(admin));
        overrides.push_back(signedInUserIdProvider.overrideWithValue(std::optional<QString>(userId)));
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(acme)));
        overrides.push_back(processServiceProvider.overrideWithValue(static_cast<ProcessService*>(nullptr)));
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        // Settle the first listing before anything is asked of the holder.
        AgentTriggerNotifier& holder = scope->read(agentTriggersProvider);
        EXPECT_TRUE(test::pumpUntil([&] { return !holder.state().isLoading(); }));
        route = CreateTriggerSheet::open(&window.window, *scope, std::move(options));
        // The sheet has no meta-object of its own, so it is found as the panel's body.
        auto* panel = route ? dynamic_cast<AdaptivePanel*>(route->content()) : nullptr;
        auto* sheet = panel ? dynamic_cast<CreateTriggerSheet*>(panel->bodyWidget()) : nullptr;
        EXPECT_NE(sheet, nullptr);
        return *sheet;
    }

    template <typename T = QWidget>
    T* find(QWidget& sheet, const char* name)
    {
        return sheet.findChild<T*>(QString::fromLatin1(name));
    }

    AppButton* submit(QWidget& sheet) { return find<AppButton>(sheet, "createTriggerSave"); }

    Json lastBody(const QByteArray& method, const QString& path)
    {
        const auto requests = backend->requestsTo(path, method);
        return requests.isEmpty() ? Json() : parseJson(QByteArrayView(requests.last().body)).value_or(Json());
    }

    // An automation of `fields` made by `owner` (default Ana) in Acme.
    AgentTrigger seeded(Json fields)
    {
        fields["name"] = fields.value("name", "Nightly");
        fields["prompt_template"] = "Check the build";
        fields["team_id"] = acme.toStdString();
        if (!fields.contains("trigger_type"))
            fields["trigger_type"] = "interval";
        auto creator = test::agentTaskServiceWithToken([this] { return std::optional<QString>(ana.accessToken); });
        NewAgentTrigger values;
        values.name = QString::fromStdString(fields["name"].get<std::string>());
        values.promptTemplate = QStringLiteral("Check the build");
        values.triggerType = QString::fromStdString(fields["trigger_type"].get<std::string>());
        if (values.triggerType == QLatin1String("interval"))
            values.intervalSeconds = fields.value("interval_seconds", qint64(3600));
        values.teamId = acme;
        values.runThreads = fields.value("run_threads", false);
        if (fields.contains("process_document_id"))
            values.processDocumentId = QString::fromStdString(fields["process_document_id"].get<std::string>());
        return test::waitForTask(creator->createTrigger(values));
    }

    bool alertsFail = false;
    std::unique_ptr<AgentTaskService> service = test::agentTaskServiceWithToken([this]() -> std::optional<QString> {
        if (alertsFail && !backend->requestsTo(QString::fromLatin1(kTriggers), "POST").isEmpty())
            return std::nullopt;
        return ana.accessToken;
    });
    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QString acme;
    test::SnackWindow window{1000, 900};
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    // A finished route deletes itself.
    QPointer<PanelRoute> route;
};

TEST_F(CreateTriggerSheetTest, TheTemplateInThePersonalSpaceStaysDisabledWithItsNote)
{
    CreateTriggerSheet& sheet = open({.orchestration = true, .isTemplate = true}, false);
    find<AppInput>(sheet, "createTriggerRepository")->setText(QStringLiteral("acme/api"));
    find<QCheckBox>(sheet, "createTriggerCiConfirm")->click();
    EXPECT_TRUE(find(sheet, "createTriggerWorkspaceNote")->isVisible());
    EXPECT_FALSE(submit(sheet)->isEnabled());
    EXPECT_FALSE(find(sheet, "createTriggerActivityTab")->isVisible());
    EXPECT_FALSE(find(sheet, "createTriggerThreads")->isEnabled());
}

TEST_F(CreateTriggerSheetTest, TheTemplateShowsItsAlertUrlBeforeTheSheetCloses)
{
    CreateTriggerSheet& sheet = open({.orchestration = true, .isTemplate = true});
    EXPECT_FALSE(find(sheet, "createTriggerWorkspaceNote")->isVisible());
    EXPECT_FALSE(submit(sheet)->isEnabled());
    EXPECT_FALSE(find<AppInput>(sheet, "createTriggerRepository")->errorLine()->isHidden());
    find<AppInput>(sheet, "createTriggerRepository")->setText(QStringLiteral(" acme/api "));
    EXPECT_FALSE(submit(sheet)->isEnabled());
    find<QCheckBox>(sheet, "createTriggerCiConfirm")->click();
    ASSERT_TRUE(submit(sheet)->isEnabled());

    QTest::mouseClick(submit(sheet), Qt::LeftButton);
    PanelRoute* dialog = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        dialog = routes.size() == 2 ? routes.last() : nullptr;
        return dialog != nullptr;
    }));
    EXPECT_TRUE(route && !route->isFinished());
    const QList<CopyField*> fields = dialog->findChildren<CopyField*>();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_TRUE(fields[0]->value().contains(QStringLiteral("/api/v1/agent-tasks/hooks/")));
    EXPECT_FALSE(fields[1]->value().isEmpty());

    const Json body = lastBody("POST", QString::fromLatin1(kTriggers));
    EXPECT_EQ(body.value("name", ""), "Debug production errors");
    EXPECT_EQ(body.value("trigger_type", ""), "direct");
    EXPECT_EQ(body.value("repo", ""), "acme/api");
    EXPECT_EQ(body.value("run_threads", false), true);
    EXPECT_EQ(body.value("allows_requests", false), true);
    EXPECT_EQ(body["tool_grants"], Json::array({"delegate_coding_task", "open_pull_request"}));
    EXPECT_FALSE(body.contains("interval_seconds"));

    QTest::mouseClick(dialog->findChild<AppButton*>(QStringLiteral("oneTimeSecretDone")), Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).isEmpty(); }));
}

TEST_F(CreateTriggerSheetTest, AFailedAlertUrlStillClosesTheSheetAndSaysSo)
{
    CreateTriggerSheet& sheet = open({.orchestration = true, .isTemplate = true});
    find<AppInput>(sheet, "createTriggerRepository")->setText(QStringLiteral("acme/api"));
    find<QCheckBox>(sheet, "createTriggerCiConfirm")->click();
    // Once the automation exists, the session is gone: issuing its token cannot be sent.
    alertsFail = true;
    const QString triggers = QString::fromLatin1(kTriggers);
    QTest::mouseClick(submit(sheet), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(),
              QStringLiteral("Automation created, but alerts could not be turned on: use Get alert URL on its card"));
    EXPECT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).isEmpty(); }));
    EXPECT_EQ(backend->requestsTo(triggers, "POST").size(), 1);
}

TEST_F(CreateTriggerSheetTest, ANewScheduleIsSavedWithItsIntervalAndTask)
{
    CreateTriggerSheet& sheet = open({.owningTaskId = QStringLiteral("task-9"), .roomId = QStringLiteral("room-9")});
    EXPECT_FALSE(submit(sheet)->isEnabled());
    find<AppInput>(sheet, "createTriggerName")->setText(QStringLiteral("Digest"));
    find<AppInput>(sheet, "createTriggerPrompt")->setText(QStringLiteral("Summarize"));
    find<AppInput>(sheet, "createTriggerIntervalCount")->setText(QStringLiteral("2"));
    QComboBox* unit = find<AppMenuField>(sheet, "createTriggerIntervalUnit")->comboBox();
    Q_EMIT unit->activated(1);
    ASSERT_TRUE(submit(sheet)->isEnabled());
    QTest::mouseClick(submit(sheet), Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] { return !route || route->isFinished(); }));
    const Json body = lastBody("POST", QString::fromLatin1(kTriggers));
    EXPECT_EQ(body.value("interval_seconds", 0), 172800);
    EXPECT_EQ(body.value("owning_task_id", ""), "task-9");
    EXPECT_EQ(body.value("room_id", ""), "room-9");
    EXPECT_FALSE(body.contains("cron_expression"));
}

TEST_F(CreateTriggerSheetTest, SavingAnUntouchedScheduleKeepsItAndAFailureKeepsTheSheet)
{
    const AgentTrigger stored = seeded({{"interval_seconds", 5400}});
    CreateTriggerSheet& sheet = open({.trigger = stored});
    EXPECT_EQ(find<AppInput>(sheet, "createTriggerIntervalCount")->text(), QStringLiteral("1"));
    EXPECT_EQ(find<AppMenuField>(sheet, "createTriggerIntervalUnit")->value().toString(), QStringLiteral("hours"));

    const QString path = QString::fromLatin1(kTriggers) + QLatin1Char('/') + stored.id();
    backend->overrideRoute("PATCH", path, devbackend::ScriptedAnswer::json(400, Json{{"detail", "Name taken"}}));
    QTest::mouseClick(submit(sheet), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Name taken"));
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet.isSaving(); }));
    EXPECT_TRUE(route && !route->isFinished());
    EXPECT_TRUE(submit(sheet)->isEnabled());

    QTest::mouseClick(submit(sheet), Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] { return !route || route->isFinished(); }));
    const Json body = lastBody("PATCH", path);
    EXPECT_FALSE(body.contains("interval_seconds"));
    EXPECT_EQ(body.value("trigger_type", ""), "interval");
    EXPECT_FALSE(body.contains("process_document_id"));
}

TEST_F(CreateTriggerSheetTest, OnlyCancelIsOpenToSomeoneNeitherCreatorNorAdmin)
{
    const AgentTrigger stored = seeded({{"run_threads", true}});
    struct Case
    {
        bool admin;
        bool manage;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        CreateTriggerSheet& sheet = open({.trigger = stored}, true, c.admin, QStringLiteral("someone-else"));
        find<AppInput>(sheet, "createTriggerName")->setText(QStringLiteral("Renamed"));
        EXPECT_EQ(submit(sheet)->isEnabled(), c.manage) << c.admin;
        EXPECT_EQ(find(sheet, "createTriggerDelete")->isEnabled(), c.manage) << c.admin;
        EXPECT_EQ(find(sheet, "createTriggerManageNote")->isVisible(), !c.manage) << c.admin;
        EXPECT_TRUE(find(sheet, "createTriggerCancel")->isEnabled());
        // The grants stay the creator's, even for an admin.
        EXPECT_FALSE(find(sheet, "createTriggerGrant-delegate_coding_task")->isEnabled());
        EXPECT_FALSE(find(sheet, "createTriggerRequests")->isEnabled());
        EXPECT_FALSE(find<AppInput>(sheet, "createTriggerRepository")->isEditable());
        EXPECT_FALSE(find(sheet, "createTriggerThreads")->isEnabled());
        route->dismiss();
        test::drainEvents();
    }
}

} // namespace tolvik

namespace tolvik {

TEST_F(CreateTriggerSheetTest, RemovingTheProcessSendsItAsNull)
{
    const AgentTrigger stored = seeded({{"process_document_id", "proc-1"}});
    ASSERT_EQ(stored.processDocumentId(), QStringLiteral("proc-1"));
    AutomationForm direct(stored, false, false);
    ASSERT_EQ(direct.processId, QStringLiteral("proc-1"));
    CreateTriggerSheet& sheet = open({.trigger = stored});
    ASSERT_EQ(sheet.form().processId, QStringLiteral("proc-1"));
    EXPECT_EQ(sheet.form().processTitle, QStringLiteral("A process"));
    sheet.clearProcess();
    QTest::mouseClick(submit(sheet), Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] { return !route || route->isFinished(); }));
    const Json body = lastBody("PATCH", QString::fromLatin1(kTriggers) + QLatin1Char('/') + stored.id());
    ASSERT_TRUE(body.contains("process_document_id"));
    EXPECT_TRUE(body["process_document_id"].is_null());
}

TEST_F(CreateTriggerSheetTest, AFailedDeleteKeepsTheSheetAndSaysWhyThenDeletes)
{
    const AgentTrigger stored = seeded(Json::object());
    CreateTriggerSheet& sheet = open({.trigger = stored});
    const QString path = QString::fromLatin1(kTriggers) + QLatin1Char('/') + stored.id();
    backend->overrideRoute("DELETE", path, devbackend::ScriptedAnswer::json(500, Json::object()));
    QTest::mouseClick(find(sheet, "createTriggerDelete"), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Could not delete this automation"));
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet.isDeleting(); }));
    EXPECT_TRUE(route && !route->isFinished());
    EXPECT_TRUE(find(sheet, "createTriggerDelete")->isEnabled());

    backend->clearOverrides();
    QTest::mouseClick(find(sheet, "createTriggerDelete"), Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] { return !route || route->isFinished(); }));
    EXPECT_EQ(backend->requestsTo(path, "DELETE").size(), 2);
}

TEST_F(CreateTriggerSheetTest, TheChecksAndCronFieldWriteTheirValuesIntoTheForm)
{
    CreateTriggerSheet& sheet = open({}, true, false);
    find<QCheckBox>(sheet, "createTriggerEvent-chat.message_created")->click();
    EXPECT_EQ(sheet.form().eventKinds, QStringList{QStringLiteral("chat.message_created")});
    find<QCheckBox>(sheet, "createTriggerGrant-run_tool_cli")->click();
    find<QCheckBox>(sheet, "createTriggerGrant-open_pull_request")->click();
    EXPECT_EQ(sheet.form().toolGrants,
              (QStringList{QStringLiteral("run_tool_cli"), QStringLiteral("open_pull_request")}));
    find<QCheckBox>(sheet, "createTriggerGrant-run_tool_cli")->click();
    EXPECT_EQ(sheet.form().toolGrants, QStringList{QStringLiteral("open_pull_request")});
    find<AppInput>(sheet, "createTriggerCron")->setText(QStringLiteral("0 9 * * 1"));
    EXPECT_EQ(sheet.form().cron, QStringLiteral("0 9 * * 1"));
    EXPECT_TRUE(find<AppInput>(sheet, "createTriggerName")->text().isEmpty());
}

} // namespace tolvik
