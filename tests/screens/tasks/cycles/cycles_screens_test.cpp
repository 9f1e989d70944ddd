#include "screens/tasks/cycles/cycle_detail_view.h"
#include "screens/tasks/cycles/cycle_picker_binding.h"
#include "screens/tasks/cycles/cycle_settings_dialog.h"
#include "screens/tasks/cycles/tasks_cycles_view.h"

#include "api_context.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/cycles/cycles_state.h"
#include "providers/cycle_tasks/cycle_task_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/tasks_list_view.h"
#include "providers/teams/workspace_notifier.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "widgets/cycles/cycle_picker.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace tolvik {
namespace {

constexpr qint64 kHour = 3600;

// Ada is signed in with Acme active. Whether she is its owner or only a member is up to each test.
class CyclesScreensTest : public ::testing::Test
{
protected:
    ~CyclesScreensTest() override
    {
        views.clear();
        scope.reset();
        window.signOut();
    }

    void openWorkspace(bool admin)
    {
        const QString me = ada.account().userId;
        if (admin) {
            acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        } else {
            acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), bob.userId);
            process.backend()->addTeamMember(acme, me, QStringLiteral("member"));
        }
        window.signIn(ada);
        test::waitForTask(window.state().read(workspaceProvider).switchWorkspace(acme));
        // The window's teams list is not wired to the stand-in here: the role is given.
        scope = std::make_unique<StateContainer>(window.state(),
                                                 std::vector<ProviderOverride>{isActiveTeamAdminProvider.overrideWithValue(admin)});
    }

    // A cycle whose dates sit around the test clock's now, in hours.
    void putCycle(const char* id, int number, const char* status, qint64 startHours, qint64 endHours,
                  const char* name = nullptr)
    {
        const Instant now = process.clock().now();
        Json row{{"id", id},
                 {"team_id", acme.toStdString()},
                 {"number", number},
                 {"status", status},
                 {"starts_at", formatWireTime(Instant::fromMicros(now.micros() + startHours * kHour * 1000000)).toStdString()},
                 {"ends_at", formatWireTime(Instant::fromMicros(now.micros() + endHours * kHour * 1000000)).toStdString()}};
        if (name)
            row["name"] = name;
        devbackend::standInPutCycle(store(), row);
    }
    void putTask(const char* id, const char* cycleId, const char* team = nullptr, const char* creator = nullptr)
    {
        Json row{{"id", id},
                 {"created_by", creator ? std::string(creator) : ada.account().userId.toStdString()},
                 {"team_id", team ? std::string(team) : acme.toStdString()},
                 {"status", "todo"}};
        if (cycleId)
            row["cycle_id"] = cycleId;
        devbackend::standInPutTask(store(), row);
    }

    bool loaded()
    {
        const CyclesState& cycles = state().read(cyclesProvider).state();
        const CycleSettingsState& settings = state().read(cycleSettingsProvider).state();
        return cycles.cycles && !cycles.loading && !settings.loading;
    }
    void reloadCycles()
    {
        test::waitForTask(state().read(cycleSettingsProvider).reload());
        test::waitForTask(state().read(cyclesProvider).reload());
        ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    }

    CyclesViewHooks hooks()
    {
        CyclesViewHooks hooks;
        hooks.navigate = [this](const QString& location) { visits.append(location); };
        hooks.report = [this](const QString& text) { reports.append(text); };
        hooks.openSettings = [this](const QString& teamId) { settingsOpened.append(teamId); };
        return hooks;
    }
    template<typename V, typename... Args>
    V& make(Args&&... args)
    {
        auto view = std::make_unique<V>(state(), std::forward<Args>(args)...);
        V& shown = *view;
        view->resize(900, 700);
        views.push_back(std::move(view));
        return shown;
    }

    QStringList sent(const char* prefix = "/api/v1/cycles/")
    {
        QStringList lines;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog()) {
            if (request.path.startsWith(QString::fromLatin1(prefix)) && request.method != "GET")
                lines.append(QString::fromUtf8(request.method) + QLatin1Char(' ') + request.path);
        }
        return lines;
    }
    qsizetype reads(const char* path) { return process.backend()->requestsTo(QString::fromLatin1(path), "GET").size(); }

    devbackend::Store& store() { return process.backend()->store(); }
    StateContainer& state() { return scope ? *scope : window.state(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::DevBackendAccount bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    test::TestWindow window{process};
    std::unique_ptr<StateContainer> scope;
    QString acme;
    std::vector<std::unique_ptr<QWidget>> views;
    QStringList visits;
    QStringList reports;
    QStringList settingsOpened;
};

const CycleLensEntry* lensEntry(const CyclesListView& view, const QString& key)
{
    for (const CycleLensEntry& entry : view.entries()) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

QString lensTrailing(const CyclesListView& view, const QString& key)
{
    const CycleLensEntry* entry = lensEntry(view, key);
    return entry ? entry->trailing : QStringLiteral("<no ") + key + QLatin1Char('>');
}

TEST_F(CyclesScreensTest, TheListGroupsCyclesWithCardsDaysLeftAndACollapsedCompletedSection)
{
    openWorkspace(true);
    putCycle("soon", 7, "active", -100, 20);
    putCycle("later", 8, "active", -100, 49);
    putCycle("over", 6, "active", -300, -1);
    putCycle("next", 9, "upcoming", 50, 300, "Polish");
    putCycle("old1", 1, "completed", -900, -700);
    putCycle("old2", 2, "completed", -690, -500);
    // Five quests of old2 that Ada may read but her task store never holds: the count is the service's.
    for (const char* id : {"x1", "x2", "x3", "x4", "x5"})
        putTask(id, "old2", nullptr, "someone-else");
    reloadCycles();

    auto& view = make<CyclesListView>(hooks());
    ASSERT_TRUE(view.showsList());
    EXPECT_FALSE(view.newCycleButton()->isHidden());
    EXPECT_EQ(lensTrailing(view, "card:soon"), QStringLiteral("1 day left"));
    EXPECT_EQ(lensTrailing(view, "card:later"), QStringLiteral("3 days left"));
    EXPECT_EQ(lensTrailing(view, "card:over"), QStringLiteral("Ends today"));
    EXPECT_EQ(lensTrailing(view, "row:next"), QStringLiteral("empty"));
    const CycleLensEntry* completed = lensEntry(view, "section:completed");
    ASSERT_TRUE(completed);
    EXPECT_FALSE(completed->open);
    EXPECT_EQ(completed->count, 2);
    EXPECT_FALSE(lensEntry(view, "row:old2")) << "completed starts collapsed";

    view.toggleSection(CycleStatus::completed);
    QStringList order;
    for (const CycleLensEntry& entry : view.entries())
        order.append(entry.key);
    EXPECT_EQ(order, (QStringList{"section:active", "card:over", "card:soon", "card:later", "section:upcoming", "row:next",
                                  "section:completed", "row:old2", "row:old1", "gap"}))
        << "display order of statuses, completed reversed";
    EXPECT_EQ(lensTrailing(view, "row:old2"), QStringLiteral("0 of 5 \u00b7 0%"));
}

TEST_F(CyclesScreensTest, AMemberSeesNoNewCycleAndCyclesOffShowTheEmptyStateOverExistingCycles)
{
    openWorkspace(false);
    reloadCycles();
    auto& empty = make<CyclesListView>(hooks());
    ASSERT_TRUE(empty.showsEmptyState());
    EXPECT_EQ(empty.emptyState()->titleLabel()->text(), QStringLiteral("No cycles yet"));
    EXPECT_TRUE(empty.newCycleButton()->isHidden());
    EXPECT_EQ(empty.emptyAction(), nullptr) << "no \"New cycle\" in the empty state for a member";

    putCycle("c1", 1, "active", -10, 100);
    devbackend::standInSetCyclesEnabled(store(), acme, false);
    reloadCycles();
    ASSERT_TRUE(empty.showsEmptyState());
    EXPECT_EQ(empty.emptyState()->titleLabel()->text(), QStringLiteral("Cycles are off for this workspace"));
    ASSERT_NE(empty.emptyAction(), nullptr);
    EXPECT_EQ(empty.emptyAction()->objectName(), QStringLiteral("cycle-turn-on")) << "offered to a member too";
    empty.emptyAction()->activate();
    EXPECT_EQ(settingsOpened, QStringList{acme});
}

TEST_F(CyclesScreensTest, CyclesNeverReadWhileTheBackendIsAwaySayOfflineWithNoNewCycleUntilARead)
{
    openWorkspace(true);
    putCycle("c1", 1, "active", -10, 100);
    process.backend().stop();
    auto& view = make<CyclesListView>(hooks());
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(250);
        return view.showsNotLoadedOffline();
    }));
    EXPECT_FALSE(view.showsEmptyState()) << "not known is not \"No cycles yet\"";
    EXPECT_TRUE(view.newCycleButton()->isHidden());
    EXPECT_EQ(view.emptyAction(), nullptr);

    process.backend().startAgain();
    reloadCycles();
    EXPECT_TRUE(view.showsList());
    EXPECT_FALSE(view.newCycleButton()->isHidden());
}

TEST_F(CyclesScreensTest, NewCyclePressedTwiceCreatesOneAndOpensItForItsTitle)
{
    openWorkspace(true);
    reloadCycles();
    auto& view = make<CyclesListView>(hooks());
    process.backend()->clearRequestLog();
    QCoro::Task<void> first = view.createCycle();
    EXPECT_TRUE(view.isCreating());
    test::waitForTask(view.createCycle());
    test::waitForTask(std::move(first));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/cycles/"), "POST").size(), 1);
    EXPECT_FALSE(view.isCreating());
    ASSERT_EQ(visits.size(), 1);
    const QString id = visits[0].mid(QStringLiteral("/tasks/cycles/").size());
    EXPECT_EQ(visits[0], QStringLiteral("/tasks/cycles/") + id);
    EXPECT_EQ(state().read(pendingCycleTitleFocusProvider).state(), id);
    EXPECT_TRUE(claimPendingCycleTitleFocus(state(), id));
    EXPECT_FALSE(claimPendingCycleTitleFocus(state(), id)) << "once";

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/"),
                                     devbackend::ScriptedAnswer::json(409, Json{{"error", {{"code", "busy"}, {"message", "A cycle is being laid out"}}}}));
    test::waitForTask(view.createCycle());
    EXPECT_EQ(reports, QStringList{"A cycle is being laid out"});
    EXPECT_FALSE(view.isCreating());
}

TEST_F(CyclesScreensTest, AnUnknownCycleShowsThePlaceholderWhileLoadingThenNotFound)
{
    openWorkspace(true);
    auto& detail = make<CycleDetailView>(QStringLiteral("nope"), hooks());
    EXPECT_TRUE(detail.showsSkeleton());
    ASSERT_TRUE(test::pumpUntil([&] { return loaded(); }));
    EXPECT_TRUE(detail.showsNotFound());
    EXPECT_EQ(detail.notFound()->titleLabel()->text(), QStringLiteral("Cycle not found"));
    static_cast<AppButton*>(detail.notFound()->actionWidget())->activate();
    EXPECT_EQ(visits, QStringList{"/tasks/cycles"});
}

TEST_F(CyclesScreensTest, OnlyActiveAndCooldownCyclesHaveTheActionsMenu)
{
    openWorkspace(true);
    putCycle("a", 1, "active", -10, 100);
    putCycle("c", 2, "cooldown", -300, -10);
    putCycle("u", 3, "upcoming", 200, 400);
    putCycle("d", 4, "completed", -900, -700);
    reloadCycles();
    const QList<std::pair<const char*, bool>> cases{{"a", true}, {"c", true}, {"u", false}, {"d", false}};
    for (const auto& [id, menu] : cases) {
        auto& detail = make<CycleDetailView>(QString::fromLatin1(id), hooks());
        ASSERT_TRUE(detail.showsCycle()) << id;
        EXPECT_EQ(detail.hasActionsMenu(), menu) << id;
    }
    auto& active = make<CycleDetailView>(QStringLiteral("a"), hooks());
    EXPECT_TRUE(active.datesLabel()->text().endsWith(QStringLiteral(" \u00b7 5 days left"))) << active.datesLabel()->text().toStdString();
    EXPECT_EQ(active.statusLabel()->text(), QStringLiteral("Active"));
    EXPECT_EQ(active.figuresLabel()->text(), QStringLiteral("Scope 0h   Started 0h   Completed 0h   Left 0h"));
}

TEST_F(CyclesScreensTest, TheTitleSendsOnlyRealChangesAndKeepsInStepWithTheServer)
{
    openWorkspace(true);
    putCycle("a", 4, "active", -10, 100, "Launch");
    reloadCycles();
    auto& detail = make<CycleDetailView>(QStringLiteral("a"), hooks());
    ASSERT_TRUE(detail.title()->isEditable());
    process.backend()->clearRequestLog();

    detail.title()->field()->setText(QStringLiteral("  Launch "));
    detail.title()->commit();
    EXPECT_TRUE(sent().isEmpty()) << "only outer spaces differ";

    detail.title()->field()->setText(QStringLiteral("   "));
    detail.title()->commit();
    ASSERT_TRUE(test::pumpUntil([&] { return sent().size() == 1; }));
    const auto patches = process.backend()->requestsTo(QStringLiteral("/api/v1/cycles/a"), "PATCH");
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(Json::parse(patches[0].body.toStdString())["name"], "   ") << "spaces are sent as typed";
}

TEST_F(CyclesScreensTest, ACloseAnsweredNotClosedStaysAndRefreshesTheList)
{
    openWorkspace(true);
    putCycle("a", 1, "active", -10, 100);
    reloadCycles();
    auto& detail = make<CycleDetailView>(QStringLiteral("a"), hooks());
    const qsizetype before = reads("/api/v1/cycles/");
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/a/close"),
                                     devbackend::ScriptedAnswer::json(200, Json{{"data", {{"closed", false}}}}));
    test::waitForTask(detail.closeCycle());
    EXPECT_TRUE(visits.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return reads("/api/v1/cycles/") > before; }));
    EXPECT_FALSE(detail.isClosing());

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/a/close"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(detail.closeCycle());
    EXPECT_EQ(reports, QStringList{"Failed to close cycle"});

    test::waitForTask(detail.closeCycle());
    EXPECT_EQ(visits, QStringList{"/tasks/cycles"}) << "a closed cycle goes back to the list";
}

TEST_F(CyclesScreensTest, ANewCycleTakesTheTitleFocusOnceAndQuestsListItsTasksWithTheOpenOneMarked)
{
    openWorkspace(true);
    putCycle("a", 1, "active", -10, 100);
    putTask("q1", "a");
    putTask("q2", "a");
    putTask("elsewhere", nullptr);
    reloadCycles();
    test::waitForTask(window.state().read(taskProvider).list().loadTasks(true));
    ASSERT_TRUE(test::pumpUntil([&] { return state().read(tasksInCycleProvider(QStringLiteral("a"))).state().size() == 2; }));

    state().read(pendingCycleTitleFocusProvider).setState(QStringLiteral("a"));
    auto& first = make<CycleDetailView>(QStringLiteral("a"), hooks());
    ASSERT_TRUE(test::pumpUntil([&] { return !state().read(pendingCycleTitleFocusProvider).state().has_value(); }))
        << "the detail claims the waiting focus";
    state().read(pendingCycleTitleFocusProvider).setState(QStringLiteral("other"));
    auto& again = make<CycleDetailView>(QStringLiteral("a"), hooks());
    test::drainEvents();
    EXPECT_EQ(state().read(pendingCycleTitleFocusProvider).state(), QStringLiteral("other")) << "another cycle's wait stays";

    Task q2;
    for (const Task& task : state().read(tasksInCycleProvider(QStringLiteral("a"))).state())
        if (task->id == QLatin1String("q2"))
            q2 = task;
    window.state().read(taskProvider).selectTask(q2);
    test::drainEvents();
    first.setTab(1);
    QStringList listed;
    for (const Task& task : first.quests()->inputs().tasks)
        listed.append(task->id);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"q1", "q2"}));
    EXPECT_EQ(first.quests()->inputs().activeTaskId, QStringLiteral("q2"));
    EXPECT_EQ(again.quests()->inputs().activeTaskId, QStringLiteral("q2"));
}

// The settings dialog.

class CycleSettingsDialogTest : public CyclesScreensTest
{
protected:
    void noSettings()
    {
        devbackend::ScriptedAnswer none = devbackend::ScriptedAnswer::json(200, Json{{"data", nullptr}});
        none.times = 0;
        process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/cycles/settings"), none);
    }
    QList<devbackend::HttpRequest> puts() { return process.backend()->requestsTo(QStringLiteral("/api/v1/cycles/settings"), "PUT"); }
    CycleSettingsDialog& dialog()
    {
        auto& shown = make<CycleSettingsDialog>(acme);
        QObject::connect(&shown, &CycleSettingsDialog::closeRequested, &shown, [this] { ++closes; });
        return shown;
    }
    int closes = 0;
};

TEST_F(CycleSettingsDialogTest, WithoutSettingsSaveSendsNothingUntilEditedThenAllEightValues)
{
    openWorkspace(true);
    noSettings();
    reloadCycles();
    auto& form = dialog();
    EXPECT_FALSE(form.shown().enabled);
    EXPECT_EQ(form.shown().durationWeeks, 2);
    EXPECT_TRUE(form.canSave());
    test::waitForTask(form.save());
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(closes, 0);

    form.enabledSwitch()->activate();
    EXPECT_TRUE(form.shown().enabled);
    test::waitForTask(form.save());
    ASSERT_EQ(puts().size(), 1);
    const Json body = Json::parse(puts()[0].body.toStdString());
    EXPECT_EQ(body, (Json{{"enabled", true}, {"duration_weeks", 2}, {"start_weekday", 1}, {"cooldown_days", 0},
                          {"upcoming_count", 2}, {"auto_add_started", true}, {"auto_rollover", true},
                          {"default_estimate_hours", 1.0}}));
    EXPECT_EQ(closes, 1);
}

TEST_F(CycleSettingsDialogTest, NumberFieldsTakeWhatParsesAndIsInRange)
{
    openWorkspace(true);
    reloadCycles();
    auto& form = dialog();
    form.cooldownField()->setText(QStringLiteral("2.6"));
    EXPECT_EQ(form.shown().cooldownDays, 3);
    form.estimateField()->setText(QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(form.shown().defaultEstimateHours, 1.5);
    for (const char* ignored : {"-1", "", "abc", "inf", "nan", "1e400"}) {
        form.cooldownField()->setText(QString::fromLatin1(ignored));
        form.upcomingField()->setText(QString::fromLatin1(ignored));
        form.estimateField()->setText(QString::fromLatin1(ignored));
        EXPECT_EQ(form.shown().cooldownDays, 3) << ignored;
        EXPECT_EQ(form.shown().upcomingCount, 2) << ignored;
        EXPECT_DOUBLE_EQ(form.shown().defaultEstimateHours, 1.5) << ignored;
    }
    form.estimateField()->setText(QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(form.shown().defaultEstimateHours, 1.5) << "no estimate of nothing";
    form.upcomingField()->setText(QStringLiteral("0"));
    EXPECT_EQ(form.shown().upcomingCount, 0);
    EXPECT_EQ(cycleSettingsNumber(QStringLiteral("2.5"), CycleSettingsNumberKind::count), 3.0);
}

TEST_F(CycleSettingsDialogTest, ARefusedSaveShowsTheMessageAndKeepsTheEdits)
{
    openWorkspace(true);
    reloadCycles();
    auto& form = dialog();
    form.cooldownField()->setText(QStringLiteral("4"));
    process.backend()->overrideRoute("PUT", QStringLiteral("/api/v1/cycles/settings"),
                                     devbackend::ScriptedAnswer::json(422, Json{{"error", {{"code", "bad"}, {"message", "Cooldown is too long"}}}}));
    test::waitForTask(form.save());
    EXPECT_EQ(form.errorText(), QStringLiteral("Cooldown is too long"));
    EXPECT_EQ(form.shown().cooldownDays, 4);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(form.isSaving());
}

TEST_F(CycleSettingsDialogTest, AFailedReadKeepsSaveOffUntilARetryReads)
{
    openWorkspace(true);
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    down.times = 0;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/cycles/settings"), down);
    reloadCycles();
    auto& form = dialog();
    EXPECT_TRUE(form.readFailed());
    EXPECT_FALSE(form.canSave());
    form.enabledSwitch()->activate();
    test::waitForTask(form.save());
    EXPECT_TRUE(puts().isEmpty()) << "the defaults never overwrite settings that could not be read";

    process.backend()->clearOverrides();
    form.retryButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !form.readFailed(); }));
    EXPECT_TRUE(form.canSave());
}

TEST_F(CycleSettingsDialogTest, AMemberSeesTheSettingsReadOnly)
{
    openWorkspace(false);
    reloadCycles();
    auto& form = dialog();
    EXPECT_FALSE(form.rowsEditable());
    EXPECT_FALSE(form.canSave());
    EXPECT_TRUE(form.enabledSwitch()->isInert());
    EXPECT_FALSE(form.cooldownField()->isEditable());
    form.change({.cooldownDays = 9});
    EXPECT_EQ(form.shown().cooldownDays, 0);
}

// The picker's moves.

class CyclePickerMoveTest : public CyclesScreensTest
{
protected:
    void SetUp() override
    {
        openWorkspace(true);
        putCycle("c1", 1, "active", -10, 100);
        putCycle("c2", 2, "upcoming", 200, 400);
        putTask("t1", "c1");
        putTask("t2", nullptr);
        putTask("t3", nullptr);
        putTask("t4", nullptr);
        reloadCycles();
        process.backend()->clearRequestLog();
    }
    CyclePickerBinding& bind(QStringList ids, std::optional<QString> current)
    {
        auto owned = std::make_unique<CyclePicker>();
        CyclePicker& picker = *owned;
        views.push_back(std::move(owned));
        CyclePickerBinding::Hooks hooks;
        hooks.onMoved = [this](std::optional<QString> id) { moved.append(id.value_or(QStringLiteral("none"))); };
        hooks.refresh = [this](QStringList taskIds) { refreshed.append(taskIds); };
        hooks.report = [this](QString text) { reports.append(text); };
        auto* binding = new CyclePickerBinding(state(), &picker, hooks);
        binding->setTasks(std::move(ids), std::move(current));
        return *binding;
    }
    Json cycleOf(const char* id) { return devbackend::standInTaskRow(store(), QString::fromLatin1(id)).value()["cycle_id"]; }
    QStringList moved;
    QList<QStringList> refreshed;
};

TEST_F(CyclePickerMoveTest, RemovalsGoFirstThenOneAddition)
{
    auto& binding = bind({"t1"}, QStringLiteral("c1"));
    test::waitForTask(binding.move(std::nullopt));
    EXPECT_EQ(sent(), QStringList{"DELETE /api/v1/cycles/c1/tasks/t1"});
    EXPECT_EQ(moved, QStringList{"none"});

    process.backend()->clearRequestLog();
    binding.setTasks({"t1"}, std::nullopt);
    test::waitForTask(binding.move(QStringLiteral("c1")));
    binding.setTasks({"t1"}, QStringLiteral("c1"));
    process.backend()->clearRequestLog();
    test::waitForTask(binding.move(QStringLiteral("c2")));
    EXPECT_EQ(sent(), (QStringList{"DELETE /api/v1/cycles/c1/tasks/t1", "POST /api/v1/cycles/c2/tasks"}));
    EXPECT_EQ(cycleOf("t1"), "c2");

    process.backend()->clearRequestLog();
    test::waitForTask(binding.move(QStringLiteral("c1")));
    EXPECT_TRUE(sent().isEmpty()) << "the cycle the task is in sends nothing";
}

TEST_F(CyclePickerMoveTest, ThreeTasksWithoutACycleGoInOneAddition)
{
    auto& binding = bind({"t2", "t3", "t4"}, std::nullopt);
    test::waitForTask(binding.move(QStringLiteral("c2")));
    EXPECT_EQ(sent(), QStringList{"POST /api/v1/cycles/c2/tasks"});
    const auto posts = process.backend()->requestsTo(QStringLiteral("/api/v1/cycles/c2/tasks"), "POST");
    EXPECT_EQ(Json::parse(posts[0].body.toStdString())["task_ids"], (Json{"t2", "t3", "t4"}));
    EXPECT_EQ(refreshed, (QList<QStringList>{{"t2", "t3", "t4"}}));
}

TEST_F(CyclePickerMoveTest, ARefusedAdditionPutsTheTaskBackRefreshesAndSaysSo)
{
    auto& binding = bind({"t1"}, QStringLiteral("c1"));
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/cycles/c2/tasks"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "no"}, {"message", "Locked"}}}}));
    test::waitForTask(binding.move(QStringLiteral("c2")));
    EXPECT_EQ(sent(), (QStringList{"DELETE /api/v1/cycles/c1/tasks/t1", "POST /api/v1/cycles/c2/tasks",
                                   "POST /api/v1/cycles/c1/tasks"}));
    EXPECT_EQ(cycleOf("t1"), "c1") << "back in its cycle, not in none";
    EXPECT_EQ(reports, QStringList{"Failed to move to cycle"});
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_EQ(refreshed, (QList<QStringList>{{"t1"}})) << "the rows follow the server after a failure too";
    EXPECT_FALSE(binding.isMoving());
}

} // namespace
} // namespace tolvik
