#include "screens/goals/goal_overview.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "http_message.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/tasks/properties/task_due_date_chip.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimeZone>

namespace tolvik {
namespace {

Team overviewGroup(const char* id, const char* name, const char* kind)
{
    Team team;
    team.id = QString::fromLatin1(id);
    team.name = QString::fromLatin1(name);
    team.groupKind = QString::fromLatin1(kind);
    return team;
}

TEST(GoalOverviewRules, CalendarDaysAndGroupChoices)
{
    EXPECT_EQ(goalCalendarDay(QDate(2025, 3, 5)), QStringLiteral("2025-03-05"));
    EXPECT_EQ(goalCalendarDay(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));

    const QList<Team> groups{overviewGroup("p1", "App", "product"), overviewGroup("x", "Club", "social"),
                             overviewGroup("f1", "Design", "function"), overviewGroup("p2", "Web", "product"),
                             overviewGroup("f2", "Sales", "function")};
    QStringList ids;
    for (const Team& team : goalGroupChoices(groups))
        ids.append(team.id);
    EXPECT_EQ(ids, (QStringList{"f1", "f2", "p1", "p2"})) << "functions first, then products, in order";
    EXPECT_TRUE(goalGroupChoices({overviewGroup("x", "Club", "social")}).isEmpty());
}

class GoalOverviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        snacks.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&snacks.window));
        other = new QLineEdit(&snacks.window);
        other->move(0, 500);
        other->show();
    }

    GoalsNotifier& goals() { return window.state().read(goalsProvider); }
    Goal held(const char* id, Json extra = Json::object())
    {
        Json row{{"id", id}, {"title", "Grow revenue"}, {"status", "todo"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()}, {"planning_role", "goal"},
                 {"horizon", "quarter"}, {"groups", Json::array()}, {"draft", false}};
        for (const auto& [key, value] : extra.items())
            row[key] = value;
        devbackend::standInPutTask(process.backend()->store(), std::move(row));
        test::waitForTask(goals().loadGoal(QString::fromLatin1(id)));
        return goals().heldGoal(QString::fromLatin1(id)).value_or(Goal());
    }
    // The writes that name the goal (any method but GET).
    QList<devbackend::HttpRequest> writes(const QString& id)
    {
        QList<devbackend::HttpRequest> out;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog())
            if (request.method != "GET" && request.path.contains(id))
                out.append(request);
        return out;
    }
    QList<Json> goalPatches(const QString& id)
    {
        QList<Json> out;
        for (const devbackend::HttpRequest& request :
             process.backend()->requestsTo(QStringLiteral("/api/v1/goals/") + id, "PATCH"))
            out.append(Json::parse(request.body.toStdString()));
        return out;
    }
    GoalTitleField* titleField(const Goal& goal)
    {
        auto* field = new GoalTitleField(window.state(), goal, true, &snacks.window);
        field->resize(400, 40);
        field->show();
        return field;
    }
    void focus(GoalTitleField* field) { field->input()->editor()->setFocus(Qt::MouseFocusReason); }
    void leave() { other->setFocus(Qt::MouseFocusReason); }
    static void settle() { test::pumpUntil([] { return false; }, 50); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks;
    QLineEdit* other = nullptr;
    QString me;
    QString acme;
};

TEST_F(GoalOverviewTest, ABlankOrUnchangedTitleOrEscapeSendsNothing)
{
    GoalTitleField* field = titleField(held("g-title"));
    EXPECT_EQ(field->input()->objectName(), QStringLiteral("goal-title"));
    struct Case
    {
        const char* what;
        QString typed;
        bool escape;
        QString shownAfter;
    };
    const QList<Case> cases{
        {"only spaces", QStringLiteral("    "), false, QStringLiteral("Grow revenue")},
        {"spaces around the same title", QStringLiteral("  Grow revenue  "), false, QStringLiteral("  Grow revenue  ")},
        {"escape after editing", QStringLiteral("Grow faster"), true, QStringLiteral("Grow revenue")},
    };
    for (const Case& c : cases) {
        focus(field);
        field->input()->setText(c.typed);
        if (c.escape)
            QTest::keyClick(field->input()->editor(), Qt::Key_Escape);
        else
            leave();
        EXPECT_FALSE(field->input()->editor()->hasFocus()) << c.what;
        EXPECT_EQ(field->text(), c.shownAfter) << c.what;
        settle();
        EXPECT_TRUE(writes(QStringLiteral("g-title")).isEmpty()) << c.what;
    }
    focus(field);
    field->input()->setText(QStringLiteral("  Grow faster "));
    leave();
    EXPECT_EQ(field->committedTitle(), QStringLiteral("Grow faster"));
    ASSERT_TRUE(test::pumpUntil([&] { return !writes(QStringLiteral("g-title")).isEmpty(); }));
    EXPECT_TRUE(QString::fromUtf8(writes(QStringLiteral("g-title")).first().body).contains(QStringLiteral("\"Grow faster\"")));
}

TEST_F(GoalOverviewTest, ATitleChangedElsewhereWaitsWhileTheUserTypes)
{
    const Goal goal = held("g-typing");
    GoalTitleField* field = titleField(goal);
    focus(field);
    field->input()->setText(QStringLiteral("My words"));
    TaskChanges renamed;
    renamed.title = QStringLiteral("Their words");
    GoalChanges changes;
    changes.task = goal.task.copyWith(renamed);
    field->setGoal(goal.copyWith(changes), true);
    EXPECT_EQ(field->text(), QStringLiteral("My words"));
    leave();
    ASSERT_TRUE(test::pumpUntil([&] { return !writes(QStringLiteral("g-typing")).isEmpty(); }));
    EXPECT_TRUE(QString::fromUtf8(writes(QStringLiteral("g-typing")).first().body).contains(QStringLiteral("My words")));

    // Not focused, a new title replaces the text.
    field->setGoal(goal.copyWith(changes), true);
    EXPECT_EQ(field->text(), QStringLiteral("Their words"));
}

TEST_F(GoalOverviewTest, ClosingThePageWhileEditingStillSaves)
{
    GoalTitleField* field = titleField(held("g-close"));
    focus(field);
    field->input()->setText(QStringLiteral("Saved on the way out"));
    delete field;
    ASSERT_TRUE(test::pumpUntil([&] { return !writes(QStringLiteral("g-close")).isEmpty(); }));
    EXPECT_TRUE(QString::fromUtf8(writes(QStringLiteral("g-close")).first().body).contains(QStringLiteral("Saved on the way out")));
}

TEST_F(GoalOverviewTest, AJustCreatedGoalFocusesAndSelectsItsTitleOnce)
{
    const Goal created = test::waitForTask(goals().createGoalNow(acme));
    ASSERT_EQ(goals().state().pendingTitleFocusId, created.id());
    GoalTitleField* first = titleField(created);
    ASSERT_TRUE(test::pumpUntil([&] { return first->input()->editor()->hasFocus(); }));
    auto* line = qobject_cast<QLineEdit*>(first->input()->editor());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->selectedText(), created.task->title);
    EXPECT_FALSE(goals().state().pendingTitleFocusId.has_value());
    leave();
    GoalTitleField* again = titleField(created);
    settle();
    EXPECT_FALSE(again->input()->editor()->hasFocus()) << "only once";
}

TEST_F(GoalOverviewTest, GroupsToggleAsWholeListsAndDueDatesAsCalendarDays)
{
    const Goal goal = held("g-facts", {{"groups", Json::array({Json{{"id", "design"}, {"name", "Design"}}})}});
    auto* facts = new GoalFactsLine(window.state(), goal, true, {}, &snacks.window);
    ASSERT_TRUE(facts->groups());
    EXPECT_EQ(facts->groups()->chipNames(), QStringList{"Design"});

    test::waitForTask(facts->groups()->toggle(overviewGroup("design", "Design", "function")));
    ASSERT_EQ(goalPatches(QStringLiteral("g-facts")).size(), 1);
    EXPECT_EQ(goalPatches(QStringLiteral("g-facts")).last(), (Json{{"group_ids", Json::array()}}));
    EXPECT_TRUE(goals().heldGoal(QStringLiteral("g-facts"))->groups.isEmpty());

    facts->groups()->setGoal(*goals().heldGoal(QStringLiteral("g-facts")), true);
    test::waitForTask(facts->groups()->toggle(overviewGroup("web", "Web", "product")));
    EXPECT_EQ(goalPatches(QStringLiteral("g-facts")).last(), (Json{{"group_ids", Json::array({"web"})}}));
    const QList<GoalGroupRef> groups = goals().heldGoal(QStringLiteral("g-facts"))->groups;
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().kind, GoalGroupKind::product);

    TaskDueDatePick pick;
    pick.date = Instant::fromMillis(QDateTime(QDate(2025, 3, 5), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    facts->dueDate()->applyPick(pick);
    ASSERT_TRUE(test::pumpUntil([&] { return goalPatches(QStringLiteral("g-facts")).size() == 3; }));
    EXPECT_EQ(goalPatches(QStringLiteral("g-facts")).last(), (Json{{"due_date", "2025-03-05"}}));
    TaskDueDatePick cleared;
    cleared.cleared = true;
    facts->dueDate()->applyPick(cleared);
    ASSERT_TRUE(test::pumpUntil([&] { return goalPatches(QStringLiteral("g-facts")).size() == 4; }));
    EXPECT_EQ(goalPatches(QStringLiteral("g-facts")).last(), (Json{{"due_date", nullptr}}));
    EXPECT_FALSE(goals().heldGoal(QStringLiteral("g-facts"))->task->dueDate.has_value());
}

TEST_F(GoalOverviewTest, FeedsNamesOnlyGoalsAndStrategies)
{
    const Json parents = Json::array({Json{{"id", "m-1"}, {"title", "Beta"}, {"role", "milestone"}},
                                      Json{{"id", "g-up"}, {"title", "Win the market"}, {"role", "goal"}},
                                      Json{{"id", "p-1"}, {"title", "Rebuild"}, {"role", "project"}},
                                      Json{{"id", "s-1"}, {"title", ""}, {"role", "strategy"}}});
    GoalFactsLine facts(window.state(), Goal::fromJson(Json{{"id", "g-1"}, {"title", "x"}, {"parents", parents}}), false);
    ASSERT_TRUE(facts.feeds());
    EXPECT_EQ(facts.feeds()->text(), QStringLiteral("Feeds Win the market, Untitled goal"));
    EXPECT_EQ(facts.groups()->picker(), nullptr) << "no picker without the edit right";

    const Json milestones = Json::array({Json{{"id", "m-1"}, {"title", "Beta"}, {"role", "milestone"}}});
    GoalFactsLine none(window.state(), Goal::fromJson(Json{{"id", "g-2"}, {"title", "x"}, {"parents", milestones}}), false);
    EXPECT_EQ(none.feeds(), nullptr);
}

} // namespace
} // namespace tolvik
