#include "screens/tasks/tasks_secondary_sidebar.h"

#include "models/cycles/cycle.h"
#include "models/teams/team_member.h"
#include "providers/cycles/cycles_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/group_people_providers.h"
#include "support/test_session.h"
#include "widgets/common/overlay_host.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/menus/rail_section.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace tolvik {
namespace {

TeamMember railMember(const QString& userId, std::optional<QString> name)
{
    TeamMember member;
    member.id = QStringLiteral("m-") + userId;
    member.userId = userId;
    member.displayName = std::move(name);
    return member;
}

Cycle railCycle(const QString& id, qint64 number, std::optional<QString> name, CycleStatus status)
{
    Cycle cycle;
    cycle.id = id;
    cycle.number = number;
    cycle.name = std::move(name);
    cycle.status = status;
    return cycle;
}

QStringList labelsOf(const QList<RailSelectItem>& items)
{
    QStringList labels;
    for (const RailSelectItem& item : items)
        labels.append(item.label);
    return labels;
}

QStringList valuesOf(const QList<RailSelectItem>& items)
{
    QStringList values;
    for (const RailSelectItem& item : items)
        values.append(item.value.toString());
    return values;
}

TEST(TaskRailOptionsTest, SubgroupingsFollowTheGroupingAndTheLens)
{
    using G = TaskGroupBy;
    struct Case
    {
        const char* what;
        TaskLens lens;
        G groupBy;
        QList<G> groupings;
        QList<G> subgroupings;
    };
    const Case cases[] = {
        {"by status", TaskLens::tasks, G::status, {G::status, G::priority, G::team, G::assignee, G::none},
         {G::priority, G::team, G::assignee, G::none}},
        {"by team", TaskLens::tasks, G::team, {G::status, G::priority, G::team, G::assignee, G::none},
         {G::status, G::priority, G::assignee, G::none}},
        {"no grouping", TaskLens::tasks, G::none, {G::status, G::priority, G::team, G::assignee, G::none}, {}},
        {"templates by priority", TaskLens::templates, G::priority, {G::priority, G::team, G::none},
         {G::team, G::none}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(taskRailGroupings(c.lens), c.groupings) << c.what;
        EXPECT_EQ(taskRailSubgroupings(c.lens, c.groupBy), c.subgroupings) << c.what;
    }
}

TEST(TaskRailOptionsTest, AssigneeOptionsListTheModesThenOtherMembersByName)
{
    const QList<TeamMember> members{
        railMember(QStringLiteral("u-zed"), QStringLiteral("  zoe ")), railMember(QStringLiteral("me"), QStringLiteral("Me")),
        railMember(QStringLiteral("b-id"), std::nullopt), railMember(QStringLiteral("u-amy"), QStringLiteral("Amy")),
        railMember(QStringLiteral("c-id"), QStringLiteral("   "))};
    const QList<RailSelectItem> items = taskRailAssigneeItems(members, QStringLiteral("me"));
    // "amy" < "b-id" < "c-id" < "zoe": a nameless member sorts by its user id.
    EXPECT_EQ(labelsOf(items), (QStringList{"Anyone", "Assigned to me", "My issues", "Created by me", "Unassigned",
                                            "Amy", "Unnamed member", "Unnamed member", "zoe"}));
    EXPECT_EQ(valuesOf(items), (QStringList{"all", "me", "my_issues", "created_by_me", "unassigned", "user:u-amy",
                                            "user:b-id", "user:c-id", "user:u-zed"}));
    QList<bool> starts;
    for (const RailSelectItem& item : items)
        starts.append(item.groupStart);
    EXPECT_EQ(starts, (QList<bool>{false, false, false, false, false, true, false, false, false}));

    EXPECT_EQ(taskRailAssigneeItems(members, std::nullopt).size(), 10) << "signed out, nobody is left out";
}

TEST(TaskRailOptionsTest, CycleOptionsNameTheActiveCycleOnce)
{
    const Cycle one = railCycle(QStringLiteral("c1"), 1, std::nullopt, CycleStatus::completed);
    const Cycle two = railCycle(QStringLiteral("c2"), 2, QStringLiteral(" Sprint "), CycleStatus::active);
    const Cycle three = railCycle(QStringLiteral("c3"), 3, std::nullopt, CycleStatus::upcoming);
    const QList<Cycle> cycles{one, two, three};

    const QList<RailSelectItem> withActive = taskRailCycleItems(cycles, two);
    EXPECT_EQ(labelsOf(withActive), (QStringList{"All cycles", "Active cycle", "No cycle", "Cycle 1", "Cycle 3"}));
    EXPECT_EQ(valuesOf(withActive), (QStringList{"all", "c2", "none", "c1", "c3"}));

    const QList<RailSelectItem> without = taskRailCycleItems(cycles, std::nullopt);
    EXPECT_EQ(labelsOf(without), (QStringList{"All cycles", "No cycle", "Cycle 1", "Sprint", "Cycle 3"}));
}

// Ada's window on a wide host, with the workspace's members and active cycle laid in.
class TasksSecondarySidebarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        scope = std::make_unique<StateContainer>(
            window.state(),
            std::vector<ProviderOverride>{
                workspacePeopleProvider.overrideWithValue(
                    {railMember(me, QStringLiteral("Ada")), railMember(QStringLiteral("u-bo"), QStringLiteral("Bo"))}),
                cyclesShownProvider.overrideWithValue(true)});
        host.resize(1280, 800);
        new OverlayHost(&host);
        host.show();
    }

    TaskNotifier& store() { return window.state().read(taskProvider); }

    TasksSecondarySidebar* rail(const QString& path = QStringLiteral("/tasks"))
    {
        auto* made = new TasksSecondarySidebar(*scope, path, &host);
        made->setGeometry(0, 0, 280, 800);
        made->show();
        return made;
    }

    static void choose(RailSelect* select, const QString& label)
    {
        select->menu()->open();
        for (MenuRow* row : select->menu()->panel()->findChildren<MenuRow*>())
            if (row->label() == label) {
                row->activate();
                return;
            }
        ADD_FAILURE() << "no option " << label.toStdString();
    }

    static QStringList namesOf(const QList<SidebarButton*>& rows)
    {
        QStringList names;
        for (SidebarButton* row : rows)
            names.append(row->objectName());
        return names;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<StateContainer> scope;
    QWidget host;
};

TEST_F(TasksSecondarySidebarTest, GroupingRowsFollowTheStoreAndTheSectionsFold)
{
    store().view().setGroupBy(TaskGroupBy::status);
    TasksSecondarySidebar* sidebar = rail();
    EXPECT_FALSE(sidebar->groupBySection()->collapsed());
    EXPECT_TRUE(sidebar->subgroupBySection()->collapsed()) << "subgroups start closed";
    EXPECT_EQ(namesOf(sidebar->groupRows()), (QStringList{"task-group-status", "task-group-priority", "task-group-team",
                                                           "task-group-assignee", "task-group-none"}));
    EXPECT_EQ(namesOf(sidebar->subgroupRows()), (QStringList{"task-subgroup-priority", "task-subgroup-team",
                                                              "task-subgroup-assignee", "task-subgroup-none"}));

    sidebar->groupRows().at(1)->activate();
    EXPECT_EQ(store().state().groupBy, TaskGroupBy::priority);
    QApplication::processEvents();
    EXPECT_TRUE(sidebar->groupRows().at(1)->config().selected);
    EXPECT_FALSE(sidebar->groupRows().at(0)->config().selected);
    EXPECT_EQ(namesOf(sidebar->subgroupRows()).first(), "task-subgroup-status");

    sidebar->subgroupBySection()->header()->activate();
    EXPECT_FALSE(sidebar->subgroupBySection()->collapsed());
    sidebar->subgroupRows().at(1)->activate();
    EXPECT_EQ(store().state().subgroupBy, TaskGroupBy::team);

    sidebar->groupRows().last()->activate();
    EXPECT_EQ(store().state().groupBy, TaskGroupBy::none);
    EXPECT_TRUE(sidebar->subgroupRows().isEmpty()) << "no subgroups under no grouping";
}

TEST_F(TasksSecondarySidebarTest, AssigneeChoicesWriteThroughTheStoreAndAModeDropsThePerson)
{
    TasksSecondarySidebar* sidebar = rail();
    ASSERT_NE(sidebar->assigneeSelect(), nullptr);
    choose(sidebar->assigneeSelect(), QStringLiteral("Bo"));
    EXPECT_EQ(store().state().filters.assigneeUserId, QStringLiteral("u-bo"));
    EXPECT_EQ(sidebar->assigneeSelect()->value().toString(), "user:u-bo");

    choose(sidebar->assigneeSelect(), QStringLiteral("My issues"));
    EXPECT_EQ(store().state().filters.assigneeUserId, std::nullopt);
    EXPECT_EQ(store().state().filters.assignee, TaskAssigneeFilter::myIssues);
    EXPECT_EQ(sidebar->assigneeSelect()->value().toString(), "my_issues");
}

TEST_F(TasksSecondarySidebarTest, ResetShowsOnlyWhileAFilterIsActiveAndRestoresTheRestingSort)
{
    store().view().clearFilters();
    TasksSecondarySidebar* sidebar = rail();
    EXPECT_EQ(sidebar->filtersHeading()->resetButton(), nullptr);

    choose(sidebar->statusSelect(), QStringLiteral("Done"));
    choose(sidebar->sortSelect(), QStringLiteral("Title"));
    sidebar->sortDirectionButton()->activate();
    choose(sidebar->assigneeSelect(), QStringLiteral("Created by me"));
    EXPECT_EQ(store().state().filters.status, TaskStatus::done);
    EXPECT_EQ(store().state().filters.sortField, TaskSortField::title);
    EXPECT_EQ(store().state().filters.sortDirection, TaskSortDirection::asc);
    ASSERT_NE(sidebar->filtersHeading()->resetButton(), nullptr);

    sidebar->filtersHeading()->resetButton()->activate();
    const TaskFilters& filters = store().state().filters;
    EXPECT_EQ(filters.status, std::nullopt);
    EXPECT_EQ(filters.sortField, TaskSortField::createdAt);
    EXPECT_EQ(filters.sortDirection, TaskSortDirection::desc);
    EXPECT_EQ(filters.assignee, TaskAssigneeFilter::all);
    EXPECT_EQ(sidebar->assigneeSelect()->value().toString(), "all");
    EXPECT_EQ(sidebar->statusSelect()->selectedIndex(), 0) << "back on All statuses";
    QApplication::processEvents();
    EXPECT_EQ(sidebar->filtersHeading()->resetButton(), nullptr);
}

TEST_F(TasksSecondarySidebarTest, TheTemplatesLensHidesStatusAssigneeAndCycle)
{
    TasksSecondarySidebar* tasks = rail(QStringLiteral("/tasks"));
    EXPECT_NE(tasks->assigneeSelect(), nullptr);
    EXPECT_NE(tasks->cycleSelect(), nullptr);
    EXPECT_FALSE(tasks->statusSelect()->isHidden());

    TasksSecondarySidebar* templates = rail(QStringLiteral("/tasks/templates"));
    EXPECT_EQ(templates->assigneeSelect(), nullptr);
    EXPECT_EQ(templates->cycleSelect(), nullptr);
    EXPECT_TRUE(templates->statusSelect()->isHidden());
    EXPECT_FALSE(templates->prioritySelect()->isHidden());
    EXPECT_FALSE(templates->visibilitySelect()->isHidden());
    EXPECT_EQ(namesOf(templates->groupRows()),
              (QStringList{"task-group-priority", "task-group-team", "task-group-none"}));
}

} // namespace
} // namespace tolvik
