#include "screens/tasks/editor/sections/task_stage_activity.h"

#include "core/features/feature_policy.h"
#include "dev_backend.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/stages/stage_activity_state.h"
#include "providers/stages/stages_service_provider.h"
#include "providers/stages/stages_state.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_release_sources.h"
#include "services/session/account_session.h"
#include "services/stages/stages_service.h"
#include "tasks/stage_routes.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

GateState stageActivityGates(const char* verdict, QStringList holding, QList<GateView> gates)
{
    return GateState{QString::fromLatin1(verdict), std::move(holding), std::move(gates)};
}

TEST(ReleaseHoldPlan, FollowsTheReleaseVerdictAndWhoMayEdit)
{
    const GateView ourHold{"hold", "action", "vetoed", std::nullopt};
    const GateView theirs{"qa", "check", "vetoed", std::nullopt};
    struct Case
    {
        const char* name;
        std::optional<GateState> release;
        bool mayEdit;
        QString text;
        std::optional<QString> label;
        ReleaseHoldAction action;
    } const cases[] = {
        {"nothing loaded", std::nullopt, true, "Nobody is holding this release", QStringLiteral("Hold"),
         ReleaseHoldAction::hold},
        {"our hold", stageActivityGates("held", {"Ada"}, {ourHold}), true, "Held · Ada", QStringLiteral("Release"),
         ReleaseHoldAction::release},
        {"someone else's hold", stageActivityGates("held", {"Bob", "Cy"}, {theirs}), true, "Held · Bob, Cy",
         std::nullopt, ReleaseHoldAction::none},
        {"waiting", stageActivityGates("waiting", {}, {}), true, "Waiting on ", std::nullopt, ReleaseHoldAction::none},
        {"clear", stageActivityGates("clear", {}, {}), true, "Nobody is holding this release", QStringLiteral("Hold"),
         ReleaseHoldAction::hold},
        {"not an editor", stageActivityGates("held", {"Ada"}, {ourHold}), false, "Held · Ada", std::nullopt,
         ReleaseHoldAction::none},
    };
    for (const Case& c : cases) {
        StageActivityState activity;
        if (c.release)
            activity.gates.insert("release", *c.release);
        const ReleaseHoldPlan plan = releaseHoldPlan(activity, c.mayEdit);
        EXPECT_EQ(plan.footer.text, c.text) << c.name;
        EXPECT_EQ(plan.footer.actionLabel, c.label) << c.name;
        EXPECT_EQ(plan.action, c.action) << c.name;
    }

    // The last failure shows, except while a group decision is in flight.
    StageActivityState failing;
    failing.decisionFailures.insert(releaseGroupDecisionKey(), "Couldn't change the hold.");
    EXPECT_EQ(releaseHoldPlan(failing, true).footer.error, QStringLiteral("Couldn't change the hold."));
    failing.pendingDecisions.insert(releaseGroupDecisionKey(), "vetoed");
    const ReleaseHoldPlan busy = releaseHoldPlan(failing, true);
    EXPECT_TRUE(busy.footer.busy);
    EXPECT_FALSE(busy.footer.error);
}

// Ada's task t1 stands in Acme's "release" pipeline at draft, with a pending "qa" gate.
class TaskStageActivityTest : public ::testing::Test
{
protected:
    TaskStageActivityTest()
    {
        session = &window.signIn(ada);
        const QString me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        devbackend::standInSeedStagePipelines(store(), acme);
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "Ship it"}, {"created_by", me.toStdString()},
                                                 {"team_id", acme.toStdString()}, {"status", "todo"}});
        devbackend::standInPlaceTaskStage(store(), "t1", acme, "release", "draft");
        test::waitForTask(sessionStagesService(*session).installGates(
            Json::array({Json{{"key", "qa"}, {"kind", "check"}}}), "t1", acme));
        test::waitForTask(stages().loadTaskStages("t1"));
        // The application's card source: the signed-in account's stages client.
        installReleaseCardSource(std::make_shared<StagesReleaseCardSource>([this] { return session; }));
        process.backend()->clearRequestLog();
    }
    ~TaskStageActivityTest() override
    {
        shown.clear();
        scopes.clear();
        installReleaseCardSource(nullptr);
        window.signOut();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    StagesNotifier& stages() { return window.state().read(stagesProvider); }
    StateContainer& scope(bool phase3 = true, bool releaseCards = true)
    {
        scopes.push_back(std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{featurePolicyDecisionProvider.overrideWith(
                [phase3, releaseCards](StateContainer& c, const AppFeature& feature) {
                    const bool open = feature == AppFeature::phase3Work        ? phase3
                                      : feature == AppFeature::releaseFlowCards ? releaseCards
                                                                                : true;
                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [open](Watch&) {
                        return open ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
                    });
                })}));
        return *scopes.back();
    }
    TaskStageActivity& show(StateContainer& in, std::optional<QString> team, bool mayEdit, TaskStageActivityPart part)
    {
        auto view = std::make_unique<TaskStageActivity>(in, QStringLiteral("t1"), std::move(team), mayEdit, part);
        view->resize(640, 900);
        view->show();
        shown.push_back(std::move(view));
        return static_cast<TaskStageActivity&>(*shown.back());
    }
    qsizetype historyReads() { return process.backend()->requestsTo("/api/v1/stages/task/t1/history").size(); }
    template <typename W = QWidget>
    W* child(QWidget& in, const QString& name)
    {
        for (W* widget : in.findChildren<W*>(name))
            if (widget->isVisibleTo(&in))
                return widget;
        return nullptr;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    QString acme;
    std::vector<std::unique_ptr<StateContainer>> scopes;
    std::vector<std::unique_ptr<QWidget>> shown;
};

TEST_F(TaskStageActivityTest, NothingShowsWithoutATeamOrWithEitherAlphaFeatureOff)
{
    struct Case
    {
        const char* name;
        bool phase3;
        bool releaseCards;
        std::optional<QString> team;
    } const cases[] = {
        {"no team", true, true, std::nullopt},
        {"phase three off", false, true, acme},
        {"release cards off", true, false, acme},
    };
    for (const Case& c : cases) {
        StateContainer& in = scope(c.phase3, c.releaseCards);
        for (TaskStageActivityPart part : {TaskStageActivityPart::stages, TaskStageActivityPart::release}) {
            TaskStageActivity& view = show(in, c.team, true, part);
            test::drainEvents();
            EXPECT_FALSE(view.showsSection()) << c.name;
        }
    }
    EXPECT_EQ(historyReads(), 0);
}

TEST_F(TaskStageActivityTest, TheStagesPartShowsWhereTheTaskStandsAndLoadsOncePerPipelineList)
{
    TaskStageActivity& view = show(scope(), acme, true, TaskStageActivityPart::stages);
    ASSERT_TRUE(test::pumpUntil([&] { return child(view, "gate-hold-release-qa") != nullptr; }));
    EXPECT_EQ(view.loadedKeys(), QStringLiteral("release"));
    EXPECT_EQ(historyReads(), 1);
    auto* summary = child<QLabel>(view, "task-stage-summary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), QStringLiteral("Now: Draft · Next: Review"));
    // A pending gate offers both; nothing else is vetoed yet.
    EXPECT_TRUE(child(view, "gate-release-release-qa"));
    EXPECT_EQ(child<QLabel>(view, "gate-verdict-release")->text(), QStringLiteral("Waiting"));

    // Holding: "Hold" spins and both buttons are disabled until the decision lands.
    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/gates/decide"));
    auto* hold = child<AppButton>(view, "gate-hold-release-qa");
    QTest::mouseClick(hold, Qt::LeftButton, {}, hold->rect().center());
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* now = child<AppButton>(view, "gate-hold-release-qa");
        return now && !now->isEnabled();
    }));
    EXPECT_FALSE(child<AppButton>(view, "gate-release-release-qa")->isEnabled());
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* verdict = child<QLabel>(view, "gate-verdict-release");
        return verdict && verdict->text() == QLatin1String("Held");
    }));
    EXPECT_FALSE(child(view, "gate-hold-release-qa")) << "a vetoed gate offers only Release";
    EXPECT_TRUE(child(view, "gate-release-release-qa"));

    // The same pipelines load nothing more; a pipeline added to the task reloads once.
    const qsizetype before = historyReads();
    test::waitForTask(stages().loadTaskStages("t1"));
    test::drainEvents();
    EXPECT_EQ(historyReads(), before);
    std::optional<StageGroup> delivery = findStageGroup(stages().state().groupsByTeam, "delivery", acme);
    if (!delivery) {
        test::waitForTask(stages().loadGroups(acme));
        delivery = findStageGroup(stages().state().groupsByTeam, "delivery", acme);
    }
    ASSERT_TRUE(delivery);
    stages().noteTaskStage("t1", *delivery, "plan");
    ASSERT_TRUE(test::pumpUntil([&] { return historyReads() == before + 1; }));
    EXPECT_EQ(view.loadedKeys(), QStringLiteral("release,delivery"));
    test::drainEvents();
    EXPECT_EQ(historyReads(), before + 1);
}

TEST_F(TaskStageActivityTest, AUserWhoMayNotEditSeesGatesWithoutDecisions)
{
    TaskStageActivity& view = show(scope(), acme, false, TaskStageActivityPart::stages);
    ASSERT_TRUE(test::pumpUntil([&] { return child(view, "gate-row-release-qa") != nullptr; }));
    EXPECT_FALSE(child(view, "gate-hold-release-qa"));
    EXPECT_FALSE(child(view, "gate-release-release-qa"));
}

TEST_F(TaskStageActivityTest, TheReleasePartShowsTheCardWithItsHoldFooter)
{
    // Without a card nothing shows, even though the footer would offer "Hold".
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/release/card"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"card", nullptr}}));
    StateContainer& in = scope();
    TaskStageActivity& none = show(in, acme, true, TaskStageActivityPart::release);
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->requestsTo("/api/v1/release/card").size() == 1; }));
    test::drainEvents();
    auto* empty = none.findChild<TaskReleaseSection*>();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->showsCard());
    shown.clear();

    // With "qa" waived the release is clear, so "Hold" stays on offer after a reload.
    test::waitForTask(sessionStagesService(*session).decideGate(Json::object(), "qa", "release", "waived", "t1", acme));
    TaskStageActivity& view = show(in, acme, true, TaskStageActivityPart::release);
    TaskReleaseSection* section = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        section = view.findChild<TaskReleaseSection*>();
        return section && section->showsCard();
    }));
    ReleaseHoldFooter* footer = section->footer();
    EXPECT_EQ(footer->inputs().text, QStringLiteral("Nobody is holding this release"));
    EXPECT_EQ(footer->inputs().actionLabel, QStringLiteral("Hold"));

    // A failed hold says so; the next one hides the error while it flies, then reads "Held".
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/gates/install"),
                                     devbackend::ScriptedAnswer::json(422, Json::object()));
    Q_EMIT footer->actionRequested();
    ASSERT_TRUE(test::pumpUntil(
        [&] { return section->footer()->inputs().error.has_value() && !section->footer()->inputs().busy; }));
    EXPECT_EQ(section->footer()->inputs().error, QStringLiteral("Couldn't change the hold."));

    process.backend()->holdAnswers("POST", QStringLiteral("/api/v1/gates/install"));
    Q_EMIT section->footer()->actionRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return section->footer()->inputs().busy; }));
    EXPECT_FALSE(section->footer()->inputs().error);
    EXPECT_FALSE(section->footer()->button()->isEnabled());
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return section->footer()->inputs().actionLabel == QLatin1String("Release"); }));
    EXPECT_EQ(section->footer()->inputs().text, QStringLiteral("Held · Ada"));
}

// The task page makes both parts before it places them: neither comes up as a window of its own,
// and each shows in the page once placed.
TEST_F(TaskStageActivityTest, MadeBeforeItsPlaceNeitherPartIsAWindowOfItsOwn)
{
    test::waitForTask(sessionStagesService(*session).decideGate(Json::object(), "qa", "release", "waived", "t1", acme));
    StateContainer& in = scope();
    auto* stagesPart = new TaskStageActivity(in, QStringLiteral("t1"), acme, true, TaskStageActivityPart::stages);
    auto* releasePart = new TaskStageActivity(in, QStringLiteral("t1"), acme, true, TaskStageActivityPart::release);
    const auto strays = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            n += top->isVisible() && (qobject_cast<TaskStageActivity*>(top) || qobject_cast<TaskReleaseSection*>(top));
        return n;
    };
    test::drainEvents();
    EXPECT_EQ(strays(), 0);

    auto page = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(page.get());
    column->addWidget(stagesPart);
    column->addWidget(releasePart);
    page->resize(640, 900);
    page->show();
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* section = releasePart->findChild<TaskReleaseSection*>();
        return section && section->showsCard() && section->isVisible();
    }));
    EXPECT_TRUE(releasePart->isVisible());
    EXPECT_EQ(releasePart->window(), page.get());
    EXPECT_EQ(strays(), 0);
    shown.push_back(std::move(page));
}

} // namespace
} // namespace tolvik
