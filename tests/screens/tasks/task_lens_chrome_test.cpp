#include "screens/tasks/task_lens_header.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/task_search_field.h"
#include "screens/tasks/task_view_switcher.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace tolvik {
namespace {

// Ada's window over the stand-in on a wide host; a scope decides whether gamification (and so the
// templates pill) is offered.
class TaskLensChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        store().view().setAssigneeMode(TaskAssigneeFilter::all);
        host.resize(1280, 800);
        offerTemplates(true);
    }

    void offerTemplates(bool offered)
    {
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{isGamificationAvailableProvider.overrideWithValue(offered)});
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }

    std::unique_ptr<TaskLensPills> pillsOn(const QString& path)
    {
        auto pills = std::make_unique<TaskLensPills>(*scope, &host);
        pills->setPath(path);
        pills->setNavigate([this](const QString& to) { visits.append(to); });
        return pills;
    }

    void seed(const QString& id)
    {
        Json row{{"id", id.toStdString()}, {"title", id.toStdString()},
                 {"created_by", ada.account().userId.toStdString()}, {"status", "todo"}};
        store().put({taskFromApiRow(devbackend::standInPutTask(process.backend()->store(), row), process.clock().now())});
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<StateContainer> scope;
    QWidget host;
    QStringList visits;
};

TEST_F(TaskLensChromeTest, ThePillsShowTheLensesWithTheirCountsAndMarkTheOneInView)
{
    seed(QStringLiteral("t1"));
    seed(QStringLiteral("t2"));
    auto pills = pillsOn(QStringLiteral("/tasks"));
    EXPECT_EQ(pills->objectName(), "task-lens-pills");
    EXPECT_EQ(pills->pills(), (QList<TaskLensPill>{TaskLensPill::all, TaskLensPill::mine, TaskLensPill::cycles,
                                                   TaskLensPill::templates, TaskLensPill::trash}));
    EXPECT_EQ(pills->activePill(), TaskLensPill::all);
    EXPECT_EQ(pills->row()->selectedIndex(), 0);
    EXPECT_EQ(pills->countFor(TaskLensPill::all), 2);
    EXPECT_EQ(pills->countFor(TaskLensPill::templates), 0);
    EXPECT_EQ(pills->countFor(TaskLensPill::mine), std::nullopt);
    seed(QStringLiteral("t3"));
    EXPECT_EQ(pills->countFor(TaskLensPill::all), 3) << "the count follows the store";

    store().view().setSearchQuery(QStringLiteral("t"));
    EXPECT_EQ(pills->activePill(), std::nullopt) << "a search alone marks no pill";
    EXPECT_EQ(pills->row()->selectedIndex(), -1);
    store().view().setAssigneeMode(TaskAssigneeFilter::myIssues);
    EXPECT_EQ(pills->activePill(), TaskLensPill::mine);

    // A cycle page marks Cycles whatever the filters.
    pills->setPath(QStringLiteral("/tasks/cycles/c1"));
    EXPECT_EQ(pills->activePill(), TaskLensPill::cycles);

    offerTemplates(false);
    auto plain = pillsOn(QStringLiteral("/tasks/templates"));
    EXPECT_EQ(plain->pills(),
              (QList<TaskLensPill>{TaskLensPill::all, TaskLensPill::mine, TaskLensPill::cycles, TaskLensPill::trash}));
    EXPECT_EQ(plain->activePill(), std::nullopt) << "no templates pill to mark without gamification";
}

TEST_F(TaskLensChromeTest, ChoosingAPillChangesTheFiltersOrTheLocationAndClosesTheFilters)
{
    struct Case
    {
        const char* what;
        TaskLensPill pill;
        const char* path;
        QStringList visits;
        TaskAssigneeFilter assignee;
        QString search;
    };
    const Case cases[] = {
        {"my issues from the templates", TaskLensPill::mine, "/tasks/templates", {"/tasks"}, TaskAssigneeFilter::myIssues,
         QStringLiteral("keep")},
        {"my issues on the list", TaskLensPill::mine, "/tasks", {}, TaskAssigneeFilter::myIssues, QStringLiteral("keep")},
        {"all on a board", TaskLensPill::all, "/tasks/boards/release", {}, TaskAssigneeFilter::all, QString()},
        {"all from a task", TaskLensPill::all, "/tasks/t1", {"/tasks"}, TaskAssigneeFilter::all, QString()},
        {"the trash", TaskLensPill::trash, "/tasks", {"/tasks/trash"}, TaskAssigneeFilter::createdByMe,
         QStringLiteral("keep")},
        {"the templates", TaskLensPill::templates, "/tasks", {"/tasks/templates"}, TaskAssigneeFilter::createdByMe,
         QStringLiteral("keep")},
        {"the cycles", TaskLensPill::cycles, "/tasks/trash", {"/tasks/cycles"}, TaskAssigneeFilter::createdByMe,
         QStringLiteral("keep")},
    };
    for (const Case& c : cases) {
        store().view().setAssigneeMode(TaskAssigneeFilter::createdByMe);
        store().view().setAssigneeUser(QStringLiteral("u9"));
        store().view().setAssigneeMode(TaskAssigneeFilter::createdByMe);
        store().view().setSearchQuery(QStringLiteral("keep"));
        store().view().setFiltersOpen(true);
        store().view().setFiltersSheetOpen(true);
        visits.clear();
        auto pills = pillsOn(QString::fromLatin1(c.path));
        pills->choose(c.pill);
        EXPECT_EQ(visits, c.visits) << c.what;
        EXPECT_EQ(store().state().filters.assignee, c.assignee) << c.what;
        EXPECT_EQ(store().state().filters.search, c.search) << c.what;
        if (c.pill == TaskLensPill::mine || c.pill == TaskLensPill::all)
            EXPECT_EQ(store().state().filters.assigneeUserId, std::nullopt) << c.what;
        EXPECT_FALSE(store().state().filtersOpen) << c.what;
        EXPECT_FALSE(store().state().filtersSheetOpen) << c.what;
    }

    // On a narrow window only the sheet closes: the rail's flag belongs to wide windows.
    host.resize(600, 800);
    store().view().setFiltersOpen(true);
    store().view().setFiltersSheetOpen(true);
    pillsOn(QStringLiteral("/tasks"))->choose(TaskLensPill::trash);
    EXPECT_TRUE(store().state().filtersOpen);
    EXPECT_FALSE(store().state().filtersSheetOpen);
}

TEST_F(TaskLensChromeTest, EverySearchCopyShowsWhatAnyCopyTyped)
{
    TaskSearchField first(window.state(), &host);
    TaskSearchField second(window.state(), &host);
    host.show();
    EXPECT_EQ(first.field()->editor()->placeholderText(), "Search tasks...");

    first.editor()->setFocus();
    QTest::keyClicks(first.editor(), QStringLiteral("dep"));
    EXPECT_EQ(store().state().filters.search, "dep") << "each keystroke reaches the store at once";
    EXPECT_EQ(second.text(), "dep");
    EXPECT_EQ(second.editor()->cursorPosition(), 3);

    second.editor()->setCursorPosition(0);
    QTest::keyClicks(first.editor(), QStringLiteral("loy"));
    EXPECT_EQ(second.text(), "deploy");
    EXPECT_EQ(second.editor()->cursorPosition(), 6) << "the cursor goes to the end of the new text";

    // A search cleared elsewhere (the All pill, the filters heading) empties every copy.
    store().view().clearFilters();
    EXPECT_EQ(first.text(), "");
    EXPECT_EQ(second.text(), "");

    // A copy made later starts with the current text.
    store().view().setSearchQuery(QStringLiteral("later"));
    TaskSearchField third(window.state(), &host);
    EXPECT_EQ(third.text(), "later");
}

TEST_F(TaskLensChromeTest, SlashFocusesTheFocusedCopyElseTheOneMadeLast)
{
    EXPECT_EQ(taskSearchFocusNode(window.state()), nullptr);
    auto* first = new TaskSearchField(window.state(), &host);
    auto* second = new TaskSearchField(window.state(), &host);
    host.setFocusPolicy(Qt::StrongFocus);
    host.show();
    QApplication::setActiveWindow(&host);
    host.setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return host.hasFocus(); }));
    EXPECT_EQ(taskSearchFocusNode(window.state()), second->editor()) << "neither focused: the one made last";

    first->editor()->setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return first->editor()->hasFocus(); }));
    EXPECT_EQ(taskSearchFocusNode(window.state()), first->editor()) << "the focused one stays the one chosen";

    second->hide();
    host.setFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return host.hasFocus(); }));
    EXPECT_EQ(taskSearchFocusNode(window.state()), first->editor()) << "a copy not on screen cannot take the focus";
    second->show();
    delete first;
    EXPECT_EQ(taskSearchFocusNode(window.state()), second->editor());
    delete second;
    EXPECT_EQ(taskSearchFocusNode(window.state()), nullptr);
}

TEST_F(TaskLensChromeTest, TheLensHeaderCarriesTheSwitcherAndFiltersOnlyWhileExpanded)
{
    TaskLensHeaderConfig config;
    config.path = QStringLiteral("/tasks/trash");
    config.title = QStringLiteral("Trash");
    config.subtitle = QStringLiteral("Restore deleted tasks");
    config.navigate = [this](const QString& to) { visits.append(to); };
    TaskLensHeader header(window.state(), config, &host);
    host.show();
    EXPECT_TRUE(header.expanded());
    ASSERT_NE(header.switcher(), nullptr);
    ASSERT_NE(header.filtersToggle(), nullptr);
    EXPECT_TRUE(header.switcher()->isVisible());
    EXPECT_TRUE(header.filtersToggle()->isVisible());

    header.switcher()->choose(TaskViewMode::kanban);
    EXPECT_EQ(store().state().viewMode, TaskViewMode::kanban);
    EXPECT_TRUE(visits.isEmpty()) << "picking a view on the trash only changes the mode";

    store().view().setViewMode(TaskViewMode::tabs);
    EXPECT_FALSE(header.expanded()) << "the tabs view is not expanded";
    EXPECT_EQ(header.switcher(), nullptr);

    store().view().setViewMode(TaskViewMode::list);
    EXPECT_TRUE(header.expanded());
    host.resize(600, 800);
    test::drainEvents();
    EXPECT_FALSE(header.expanded()) << "a narrow window never shows the switcher or the filters";
    EXPECT_EQ(header.filtersToggle(), nullptr);
}

} // namespace
} // namespace tolvik
