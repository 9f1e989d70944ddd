#include "models/tasks/list/task_graph_build.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tolvik {
namespace {

Task graphTask(const QString& id, std::optional<Json> feature = std::nullopt, QStringList dependsOn = {})
{
    TaskData d;
    d.id = id;
    d.title = QStringLiteral("Task ") + id;
    d.teamId = QStringLiteral("team-") + id;
    d.status = TaskStatus::inProgress;
    d.updatedAt = Instant::fromSeconds(1'700'000'000);
    d.dependsOn = std::move(dependsOn);
    if (feature) {
        Json metadata = Json::object();
        metadata["feature"] = *feature;
        d.metadata = std::make_shared<const Json>(std::move(metadata));
    }
    return Task(std::move(d));
}

QStringList entityIds(const TaskGraph& graph)
{
    QStringList ids;
    for (const GraphEntity& e : graph.entities)
        ids.append(e.id);
    return ids;
}

QStringList edgeIds(const TaskGraph& graph)
{
    QStringList ids;
    for (const GraphEdge& e : graph.edges)
        ids.append(e.id);
    return ids;
}

TEST(TaskGraphBuild, EmptyListGivesTheLoneWorkspaceProject)
{
    const TaskGraph graph = buildTaskGraph({}, QStringLiteral("Acme"));
    ASSERT_EQ(graph.entities.size(), 1);
    const GraphEntity& project = graph.entities.first();
    EXPECT_EQ(project.id, "project:__workspace__");
    EXPECT_EQ(project.type, GraphEntityType::document);
    EXPECT_EQ(project.title, "Acme");
    EXPECT_FALSE(project.teamId.has_value());
    EXPECT_FALSE(project.parentId.has_value());
    EXPECT_FALSE(project.projectId.has_value());
    EXPECT_TRUE(project.isProject());
    EXPECT_TRUE(project.isCategory());
    EXPECT_FALSE(project.isFeature());
    EXPECT_TRUE(project.updatedAt.isEmpty());
    EXPECT_TRUE(graph.edges.isEmpty());
}

TEST(TaskGraphBuild, FeaturelessTasksHangFromTheProjectAndComeFirst)
{
    QList<Task> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.append(graphTask(QString::number(i)));
    const TaskGraph graph = buildTaskGraph(tasks, QStringLiteral("Project"));
    ASSERT_EQ(graph.entities.size(), 11);
    EXPECT_EQ(graph.entities.last().id, "project:__workspace__");
    EXPECT_EQ(graph.entities.last().teamId, "team-0"); // the first task's team
    ASSERT_EQ(graph.edges.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const GraphEntity& e = graph.entities[i];
        EXPECT_EQ(e.id, QString::number(i));
        EXPECT_EQ(e.parentId, "project:__workspace__");
        EXPECT_EQ(e.projectId, "project:__workspace__");
        EXPECT_EQ(e.teamId, "team-" + QString::number(i));
        EXPECT_EQ(e.statusText(), "in_progress");
        EXPECT_FALSE(e.description.has_value()); // an empty description is absent
        EXPECT_EQ(e.updatedAt, "2023-11-14T22:13:20.000Z");
        EXPECT_EQ(graph.edges[i].id, "project:__workspace__-" + QString::number(i) + "-parent_of");
        EXPECT_EQ(graph.edges[i].type, GraphEdgeType::parentOf);
        EXPECT_EQ(graph.edges[i].weight, 1);
    }
}

TEST(TaskGraphBuild, FeaturesAreTrimmedCaseSensitiveAndOnlyTexts)
{
    const TaskGraph graph = buildTaskGraph({graphTask("a", Json("Billing")), graphTask("b", Json(" Billing ")),
                                            graphTask("c", Json(5)), graphTask("d", Json::array({"Billing"})),
                                            graphTask("e", Json("billing")), graphTask("f", Json("   "))},
                                           QStringLiteral("P"));
    EXPECT_EQ(entityIds(graph), (QStringList{"a", "b", "c", "d", "e", "f", "project:__workspace__",
                                             "feature:Billing", "feature:billing"}));
    const GraphEntity& feature = graph.entities[7];
    EXPECT_EQ(feature.title, "Billing");
    EXPECT_TRUE(feature.isFeature());
    EXPECT_TRUE(feature.isCategory());
    EXPECT_FALSE(feature.isProject());
    EXPECT_EQ(feature.parentId, "project:__workspace__");
    EXPECT_EQ(feature.teamId, "team-a");
    EXPECT_EQ(graph.entities[1].parentId, "feature:Billing");
    for (const char* plain : {"c", "d", "f"})
        EXPECT_EQ(graph.entities[entityIds(graph).indexOf(plain)].parentId, "project:__workspace__") << plain;
    EXPECT_EQ(edgeIds(graph),
              (QStringList{"project:__workspace__-feature:Billing-parent_of", "feature:Billing-a-parent_of",
                           "feature:Billing-b-parent_of", "project:__workspace__-c-parent_of",
                           "project:__workspace__-d-parent_of", "project:__workspace__-feature:billing-parent_of",
                           "feature:billing-e-parent_of", "project:__workspace__-f-parent_of"}));
}

TEST(TaskGraphBuild, DependenciesOnlyBetweenListedTasksOncePerPair)
{
    const TaskGraph graph = buildTaskGraph(
        {graphTask("a"), graphTask("b", std::nullopt, {"a", "hidden", "a"}), graphTask("c", std::nullopt, {"c"})},
        QStringLiteral("P"));
    QStringList depends;
    for (const GraphEdge& e : graph.edges)
        if (e.type == GraphEdgeType::dependsOn)
            depends.append(e.id);
    EXPECT_EQ(depends, (QStringList{"a-b-depends_on", "c-c-depends_on"}));
    EXPECT_EQ(graph.edges.size(), 5);
}

TEST(TaskGraphValues, EqualityHashingAndIdentity)
{
    GraphEntity a;
    a.id = "x";
    a.metadata = {{"status", "todo"}};
    GraphEntity b = a;
    b.metadata = {{"status", "done"}};
    EXPECT_NE(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.metadata = a.metadata;
    EXPECT_EQ(a, b);

    GraphEntity flags;
    flags.metadata = {{"is_project", "true"}, {"is_feature", 1}, {"is_category", true}};
    EXPECT_FALSE(flags.isProject());
    EXPECT_FALSE(flags.isFeature());
    EXPECT_TRUE(flags.isCategory());

    const TaskGraph first = buildTaskGraph({graphTask("a")}, "P");
    const TaskGraph second = buildTaskGraph({graphTask("a")}, "P");
    EXPECT_EQ(first, first);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.entities, second.entities);
}

} // namespace
} // namespace tolvik
