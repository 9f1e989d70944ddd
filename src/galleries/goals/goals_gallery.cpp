#include "galleries/goals/goals_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_status_look.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/goals/goals_list_screen.h"
#include "screens/goals/proposals_screen.h"
#include "screens/goals/goals_nav.h"
#include "utils/json/json.h"
#include "widgets/goals/goal_progress_bar.h"
#include "widgets/goals/goal_row.h"
#include "widgets/goals/goal_status_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

const QString kGoalsGalleryTeam = QStringLiteral("acme");
const QString kGoalsGalleryToday = QStringLiteral("2026-03-10");

Json goalsGalleryGroup(const char* id, const char* name, const char* kind)
{
    return Json{{"id", id}, {"name", name}, {"kind", kind}};
}

Goal goalsGalleryGoal(const char* id, const char* title, Json extra)
{
    Json map{{"id", id}, {"title", title}, {"status", "in_progress"}, {"planning_role", "goal"},
             {"due_date", "2026-03-31T12:00:00Z"},
             {"task_assignments", Json::array({{{"id", std::string("a-") + id}, {"actor_id", "u1"},
                                                {"user_name", "Ada Lovelace"}}})}};
    for (const auto& [key, value] : extra.items())
        map[key] = value;
    return Goal::fromJson(map);
}

QList<Goal> goalsGalleryGoals(bool withDraft)
{
    const Json blocker{{"id", "b1"}, {"task_id", "t1"}, {"reason", "Waiting on the legal review of the new terms"}};
    QList<Goal> goals;
    if (withDraft) {
        Goal draft = goalsGalleryGoal("draft-1", "", Json{{"draft", true}});
        draft.task.edit().title.clear();
        goals.append(draft);
    }
    goals.append(goalsGalleryGoal(
        "g-revenue", "Grow recurring revenue",
        Json{{"health", "ok"},
             {"planning", {{"kind", "main"}}},
             {"metric", {{"name", "Monthly recurring revenue"}, {"current", 52000}, {"target", 80000},
                         {"unit", "INR"}, {"checked_at", "2026-03-07T09:00:00Z"}}}}));
    goals.append(goalsGalleryGoal(
        "g-onboarding", "Make onboarding effortless for every new workspace",
        Json{{"health", "ok"},
             {"groups", Json::array({goalsGalleryGroup("design", "Design", "function")})},
             {"planning", {{"stated_health", {{"health", "risk"}, {"at", "2026-03-08T10:00:00Z"}, {"by", "u1"}}}}},
             {"progress", {{"total", 6}, {"done", 2}, {"dropped", 1}}},
             {"blocked_count", 3},
             {"top_blocker", blocker}}));
    goals.append(goalsGalleryGoal(
        "g-referrals", "Double referrals",
        Json{{"health", "off"}, {"groups", Json::array({goalsGalleryGroup("sales", "Sales", "function")})},
             {"metric", {{"name", "Referrals"}, {"current", 14}, {"target", 40}}}}));
    goals.append(goalsGalleryGoal("g-portal", "Ship the partner portal",
                                  Json{{"health", "upcoming"},
                                       {"groups", Json::array({goalsGalleryGroup("growth", "Growth", "product")})}}));
    return goals;
}

QList<Goal> goalsGalleryStrategies()
{
    const Json revenue = Json::array({{{"id", "g-revenue"}, {"title", "Grow recurring revenue"}, {"role", "goal"}}});
    const Json both = Json::array({{{"id", "g-revenue"}, {"title", "Grow recurring revenue"}, {"role", "goal"}},
                                   {{"id", "g-onboarding"}, {"title", "Make onboarding effortless"}, {"role", "goal"}}});
    return {goalsGalleryGoal("s-annual", "Test annual pricing",
                             Json{{"planning_role", "strategy"}, {"parents", revenue},
                                  {"stages", Json::array({{{"group_key", "strategy_lifecycle"}, {"stage", "testing"}}})},
                                  {"planning", {{"hypothesis", "Annual plans lift revenue per account"}}}}),
            goalsGalleryGoal("s-guides", "Guided first project",
                             Json{{"planning_role", "strategy"}, {"parents", both},
                                  {"stages", Json::array({{{"group_key", "strategy_lifecycle"}, {"stage", "works"}}})},
                                  {"planning", {{"latest_result", {{"result", "Setup time halved in the pilot"}}}}}})};
}

QList<Team> goalsGalleryTeams()
{
    const auto team = [](const char* id, const char* name, const char* kind) {
        Team out;
        out.id = QString::fromLatin1(id);
        out.name = QString::fromLatin1(name);
        out.groupKind = QString::fromLatin1(kind);
        return out;
    };
    return {team("design", "Design", "function"), team("sales", "Sales", "function"),
            team("growth", "Growth", "product")};
}

} // namespace

struct GoalsGallery::Fixture
{
    StateContainer root;
    std::unique_ptr<StateContainer> scope;

    explicit Fixture(bool empty)
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(kGoalsGalleryTeam)));
        overrides.push_back(goalsTodayProvider.overrideWithValue(kGoalsGalleryToday));
        overrides.push_back(goalsViewChoiceProvider.inScope());
        overrides.push_back(goalsViewProvider.inScope());
        overrides.push_back(goalsPeriodQueryProvider.inScope());
        overrides.push_back(goalProposalsQueryProvider.inScope());
        overrides.push_back(goalGroupsProvider.overrideWith([](StateContainer&) {
            return std::make_unique<ValueNotifier<GoalGroups>>(GoalGroups{goalsGalleryTeams()});
        }));
        overrides.push_back(goalGroupCountProvider.overrideWith([empty](StateContainer& c, const QString& key) {
            const QHash<QString, qint64> counts{{QStringLiteral("company"), 4}, {QStringLiteral("design"), 1},
                                                {QStringLiteral("sales"), 1}};
            const std::optional<qint64> count = empty ? std::optional<qint64>(0) : counts.value(key, 0);
            return ComputedNotifier<std::optional<qint64>>::create(c, [count](Watch&) { return count; });
        }));
        overrides.push_back(goalListProvider.overrideWith([empty](StateContainer& c, const GoalListRef& ref) {
            GoalList list;
            list.query = ref.query;
            list.loaded = true;
            if (ref.query.roles.contains(GoalRole::strategy))
                list.items = goalsGalleryStrategies();
            else if (ref.query.proposedByMe || ref.query.reviewableByMe)
                list.items = {goalsGalleryGoal("p1", "Refresh the design system", Json::object())};
            else if (!empty) {
                list.items = goalsGalleryGoals(true);
                list.nextCursor = QStringLiteral("page-2");
            }
            return ComputedNotifier<std::optional<GoalList>>::create(
                c, [list](Watch&) { return std::optional<GoalList>(list); });
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
    }
};

GoalsGallery::GoalsGallery(GoalsGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>(look == GoalsGalleryLook::empty))
{
    setObjectName(QStringLiteral("goals-gallery"));
    StateContainer& state = *_fixture->scope;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    GoalsNavigation navigation;
    navigation.replace = [](const QString&) {};
    navigation.currentPath = [] { return QStringLiteral("/goals"); };
    if (look == GoalsGalleryLook::rows) {
        resize(760, 900);
        auto* column = new QVBoxLayout;
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(4);
        QList<Goal> goals = goalsGalleryGoals(true);
        goals.append(goalsGalleryStrategies());
        goals.append(goalsGalleryGoal("m1", "Annual plans live",
                                      Json{{"planning_role", "milestone"}, {"planning", {{"type", "outcome"}}}}));
        goals.append(goalsGalleryGoal(
            "pr1", "Billing rework",
            Json{{"planning_role", "project"}, {"status", "testing"},
                 {"groups", Json::array({goalsGalleryGroup("growth", "Growth", "product"),
                                         goalsGalleryGroup("sales", "Sales", "function")})},
                 {"parents", Json::array({{{"id", "a"}, {"role", "goal"}}, {{"id", "b"}, {"role", "goal"}},
                                          {{"id", "c"}, {"role", "goal"}}})}}));
        for (const Goal& goal : goals) {
            auto* row = new GoalRow;
            GoalRowInputs inputs;
            inputs.goal = goal;
            inputs.placeholder = goal.id().startsWith(QStringLiteral("draft-"));
            inputs.windowWidth = 760;
            if (goal.planningRole == GoalRole::goal)
                inputs.fold = GoalRowFold{goal.id() == QLatin1String("g-revenue") ? 2 : 0, false};
            row->setInputs(inputs);
            column->addWidget(row);
        }
        const TextStyle style = AppleTypography::captionStyle();
        const Goal stated = goals[2];
        column->addWidget(new GoalStatusText(goalStatusLook(stated), QStringLiteral("stated by Ada Lovelace"),
                                             QStringLiteral("Updated 2d ago"), style));
        GoalProgress progress;
        progress.total = 9;
        progress.done = 4;
        progress.dropped = 1;
        progress.percent = 50;
        progress.stages = {{"build", "Build", "todo", false, 2},  {"build", "Build", "done", true, 4},
                           {"build", "Build", "review", false, 2}, {"launch", "", "ready", false, 1}};
        column->addSpacing(12);
        column->addWidget(new GoalProgressBar(progress, true));
        column->addStretch(1);
        layout->addLayout(column);
        return;
    }
    if (look == GoalsGalleryLook::proposals) {
        resize(900, 600);
        ProposalsScreen::Options options;
        options.navigation = navigation;
        options.open = [](const QString&) {};
        auto* proposals = new ProposalsScreen(state, std::move(options));
        proposals->setTab(ProposalsTab::mine);
        layout->addWidget(proposals, 1);
        return;
    }
    const bool narrow = look == GoalsGalleryLook::narrow;
    resize(narrow ? 600 : 1180, 820);
    if (!narrow) {
        auto* sidebar = new GoalsSecondarySidebar(state, navigation);
        sidebar->setFixedWidth(260);
        layout->addWidget(sidebar);
    }
    GoalsListScreen::Options options;
    options.navigation = navigation;
    options.open = [](const QString&) {};
    auto* screen = new GoalsListScreen(state, std::move(options));
    if (look == GoalsGalleryLook::list)
        screen->toggle(QStringLiteral("g-revenue"));
    layout->addWidget(screen, 1);
}

GoalsGallery::~GoalsGallery() = default;

void GoalsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
