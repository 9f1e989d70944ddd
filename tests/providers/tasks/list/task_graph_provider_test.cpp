#include "providers/tasks/list/task_graph_provider.h"

#include "models/teams/team.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Team labelTeam(const QString& id, const QString& name, std::optional<QString> project)
{
    Team team;
    team.id = id;
    team.name = name;
    team.projectName = std::move(project);
    return team;
}

TEST(GraphProjectLabel, ProjectNameThenNameElseProject)
{
    const QList<Team> teams{labelTeam("t1", "Acme", QStringLiteral("Rocket")), labelTeam("t2", "Beta", std::nullopt),
                            labelTeam("t3", "Gamma", QString()), labelTeam("t1", "Later", QStringLiteral("Other"))};
    struct Case
    {
        std::optional<QString> active;
        QString label;
    };
    for (const Case& c : {Case{std::nullopt, "Project"}, Case{QStringLiteral("t1"), "Rocket"},
                          Case{QStringLiteral("t2"), "Beta"}, Case{QStringLiteral("t3"), ""},
                          Case{QStringLiteral("elsewhere"), "Project"}})
        EXPECT_EQ(graphProjectLabel(teams, c.active), c.label) << c.active.value_or("none").toStdString();
    EXPECT_EQ(graphProjectLabel({}, QStringLiteral("t1")), "Project");
}

} // namespace
} // namespace tolvik
