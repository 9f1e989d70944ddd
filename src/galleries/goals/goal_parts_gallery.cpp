#include "galleries/goals/goal_parts_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goals_view.h"
#include "providers/goals/goals_view_providers.h"
#include "providers/state/state_container.h"
#include "screens/goals/goal_banners.h"
#include "screens/goals/goal_overview.h"
#include "screens/goals/goal_summary.h"
#include "utils/json/json.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

Json goalPartsRef(const char* kind, const char* id, const char* title)
{
    return Json{{"kind", kind}, {"id", id}, {"title", title}};
}

Goal goalPartsGoal(const char* id, const char* title, Json extra)
{
    Json map{{"id", id}, {"title", title}, {"status", "in_progress"}, {"planning_role", "goal"},
             {"due_date", "2026-03-31T00:00:00Z"}, {"created_by", "u1"}, {"created_at", "2026-01-05T09:00:00Z"},
             {"task_assignments", Json::array({{{"id", std::string("a-") + id}, {"actor_id", "u1"},
                                                {"user_name", "Ada Lovelace"}}})}};
    for (const auto& [key, value] : extra.items())
        map[key] = value;
    return Goal::fromJson(map);
}

Goal goalPartsWithNumber()
{
    const Json update{
        {"text", "Revenue moved past 52k after the annual plans launched; the partner portal is the next lever."},
        {"at", "2026-03-09T09:00:00Z"},
        {"sections",
         Json::array({Json{{"label", "Moved"},
                           {"rows", Json::array({Json{{"text", "Annual plans went live"},
                                                      {"refs", Json::array({goalPartsRef("task", "t-annual", "Annual plans")})}},
                                                 Json{{"text", "Churn fell to 3.1%"}}, Json{{"text", "Two upsells closed"}},
                                                 Json{{"text", "Pricing page rewritten"}}})}},
                      Json{{"label", "Next"}, {"rows", Json::array({Json{{"text", "Invite the first five partners"}}})}},
                      Json{{"label", "Risks"}, {"rows", Json::array({Json{{"text", "Legal review may slip"}}})}}})}};
    const Json blockers = Json::array(
        {Json{{"id", "b-legal"}, {"task_id", "t-portal"}, {"task_title", "Partner portal"}, {"reason", "Contract review"},
              {"refs", Json::array({Json{{"kind", "actor"}, {"id", "u2"}, {"title", "Grace Hopper"}, {"rel", "waits_on"}}})}},
         Json{{"id", "b-budget"}, {"task_id", "g-revenue"}, {"reason", "Budget sign-off"}, {"can_edit", true}}});
    return goalPartsGoal(
        "g-revenue", "Grow monthly revenue",
        Json{{"metric",
              {{"name", "Monthly recurring revenue"}, {"start", 40000}, {"current", 52000}, {"target", 80000},
               {"unit", "$"}, {"checked_at", "2026-03-07T10:00:00Z"}, {"source", "Stripe dashboard"},
               {"by", "u1"}, {"confirmed_at", "2026-03-08T10:00:00Z"}}},
             {"expected_progress", 0.55},
             {"progress", {{"total", 12}, {"done", 5}, {"dropped", 1}, {"percent", 45}}},
             {"latest_update", update},
             {"blockers", blockers},
             {"blockers_total", 4},
             {"groups", Json::array({Json{{"id", "design"}, {"name", "Design"}, {"kind", "function"}}})},
             {"parents", Json::array({Json{{"id", "g-company"}, {"title", "Be the default tool"}, {"role", "goal"}},
                                      Json{{"id", "m-1"}, {"title", "Beta"}, {"role", "milestone"}}})},
             {"planning", {{"done_when", "Monthly recurring revenue reaches $80k and holds for a month."}}}});
}

QList<Team> goalPartsTeams()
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

struct GoalPartsGallery::Fixture
{
    StateContainer root;
    std::unique_ptr<StateContainer> scope;

    Fixture()
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(goalGroupsProvider.overrideWith([](StateContainer&) {
            return std::make_unique<ValueNotifier<GoalGroups>>(GoalGroups{goalPartsTeams()});
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
    }
};

GoalPartsGallery::GoalPartsGallery(GoalPartsGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("goal-parts-gallery"));
    StateContainer& state = *_fixture->scope;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    switch (look) {
    case GoalPartsGalleryLook::summary:
        resize(820, 640);
        column->addWidget(new GoalSummary(state, goalPartsWithNumber(), true));
        break;
    case GoalPartsGalleryLook::summaryEmpty: {
        resize(560, 420);
        const Goal bare = goalPartsGoal("g-bare", "Open a second office",
                                        Json{{"progress", {{"total", 3}, {"done", 1}, {"dropped", 0}, {"percent", 33}}},
                                             {"expected_progress", 0.5}});
        column->addWidget(new GoalSummary(state, bare, true));
        const Goal nothing = goalPartsGoal("g-none", "Hire a designer",
                                           Json{{"progress", {{"total", 2}, {"done", 0}, {"dropped", 2}}}});
        column->addWidget(new GoalSummary(state, nothing, false));
        break;
    }
    case GoalPartsGalleryLook::banners: {
        resize(720, 420);
        column->addWidget(new GoalDraftBanner(state, goalPartsGoal("g-draft", "Win three design partners",
                                                                  Json{{"draft", true}})));
        column->addWidget(new GoalDraftBanner(state, goalPartsGoal("g-blank", "  ", Json{{"draft", true}})));
        GoalDetail proposal;
        proposal.goal = goalPartsGoal("g-proposed", "Launch in Germany", Json::object());
        proposal.reviewers = {GoalNamedRef{"u2", "Grace Hopper"}, GoalNamedRef{"u3", "Alan Turing"}};
        proposal.canReview = true;
        column->addWidget(new GoalProposalBanner(state, proposal));
        GoalDetail watching = proposal;
        watching.canReview = false;
        column->addWidget(new GoalProposalBanner(state, watching));
        column->addWidget(new GoalFollowButton(state, goalPartsGoal("g-follow", "x", Json::object()), QStringLiteral("u9")),
                          0, Qt::AlignLeft);
        column->addWidget(new GoalFollowButton(state, goalPartsGoal("g-owned", "x", Json{{"follow_locked_by", "owner"}}),
                                               QStringLiteral("u1")),
                          0, Qt::AlignLeft);
        break;
    }
    case GoalPartsGalleryLook::overview: {
        resize(760, 760);
        const Goal goal = goalPartsWithNumber();
        column->addWidget(new GoalTitleField(state, goal, true));
        column->addWidget(new GoalFactsLine(state, goal, true));
        GoalDetail detail = GoalDetail::empty(goal);
        detail.milestones = {goalPartsGoal("m-beta", "Beta with ten teams",
                                           Json{{"planning_role", "milestone"}, {"planning", {{"type", "outcome"}}}})};
        detail.feeders = {goalPartsGoal("g-referrals", "Double referrals", Json::object())};
        column->addWidget(new GoalOverviewTab(state, detail, true));
        column->addWidget(new PlanningList(state, QStringLiteral("Strategies"), {}, goal, QStringLiteral("Suggest a strategy"),
                                           QStringLiteral("Suggest a strategy for this goal."), true));
        break;
    }
    }
    column->addStretch(1);
}

GoalPartsGallery::~GoalPartsGallery() = default;

void GoalPartsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
