#include "core/tasks/task_layout.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <cmath>

namespace tolvik {
namespace {

const QString kProject = QStringLiteral("project:__workspace__");

GraphEntity project(const QString& id = kProject)
{
    GraphEntity e;
    e.id = id;
    e.type = GraphEntityType::document;
    e.metadata = {{"is_project", true}, {"is_category", true}};
    return e;
}

GraphEntity feature(const QString& name)
{
    GraphEntity e;
    e.id = "feature:" + name;
    e.type = GraphEntityType::document;
    e.parentId = kProject;
    e.metadata = {{"is_feature", true}, {"is_category", true}};
    return e;
}

GraphEntity task(const QString& id, std::optional<QString> parent = kProject)
{
    GraphEntity e;
    e.id = id;
    e.parentId = std::move(parent);
    return e;
}

// Every entity under a parent gets its edge, as the graph builder makes them.
QList<GraphEdge> hierarchyEdges(const QList<GraphEntity>& entities)
{
    QList<GraphEdge> edges;
    for (const GraphEntity& e : entities)
        if (e.parentId)
            edges.append(GraphEdge::make(*e.parentId, e.id, GraphEdgeType::parentOf));
    return edges;
}

QHash<QString, GraphNode> nodesById(const TaskLayout& layout)
{
    QHash<QString, GraphNode> byId;
    for (const GraphNode& n : layout.nodes)
        byId.insert(n.entity.id, n);
    return byId;
}

double radiusOf(const GraphNode& n, const GraphNode& centre)
{
    return std::hypot(n.x - centre.x, n.y - centre.y);
}

TEST(TaskLayout, RingRadiiByCount)
{
    struct Case
    {
        int children;
        double ring;
    };
    for (const Case c : {Case{1, 300}, Case{5, 300}, Case{6, 330}, Case{7, 385}}) {
        QList<GraphEntity> entities;
        for (int i = 0; i < c.children; ++i)
            entities.append(task(QString::number(i)));
        entities.append(project());
        const TaskLayout layout = buildTaskLayout(entities, hierarchyEdges(entities), std::nullopt, std::nullopt);
        ASSERT_EQ(layout.nodes.size(), c.children + 1);
        EXPECT_EQ(layout.nodes.first().entity.id, kProject);
        EXPECT_EQ(layout.nodes.first().x, 0);
        EXPECT_EQ(layout.nodes.first().y, 0);
        // The first child straight above, the others clockwise.
        EXPECT_NEAR(layout.nodes[1].x, 0, 1e-9);
        EXPECT_NEAR(layout.nodes[1].y, -c.ring, 1e-9) << c.children;
        for (qsizetype i = 1; i < layout.nodes.size(); ++i)
            EXPECT_NEAR(radiusOf(layout.nodes[i], layout.nodes.first()), c.ring, 1e-9) << c.children;
        if (c.children > 1)
            EXPECT_GT(layout.nodes[2].x, 0);
        EXPECT_EQ(layout.edges.size(), c.children);
    }
}

TEST(TaskLayout, FeatureTasksSitOnSmallRingsRightAfterTheirFeature)
{
    struct Case
    {
        int tasks;
        double ring;
    };
    for (const Case c : {Case{3, 140}, Case{10, 240}}) {
        QList<GraphEntity> entities;
        for (int i = 0; i < c.tasks; ++i)
            entities.append(task("t" + QString::number(i), "feature:F"));
        entities.append(project());
        entities.append(feature("F"));
        const TaskLayout layout = buildTaskLayout(entities, hierarchyEdges(entities), std::nullopt, std::nullopt);
        ASSERT_EQ(layout.nodes.size(), c.tasks + 2);
        EXPECT_EQ(layout.nodes[1].entity.id, "feature:F");
        const GraphNode& f = layout.nodes[1];
        EXPECT_NEAR(f.y, -300, 1e-9);
        EXPECT_NEAR(layout.nodes[2].x, f.x, 1e-9);
        EXPECT_NEAR(layout.nodes[2].y, f.y - c.ring, 1e-9);
        for (qsizetype i = 2; i < layout.nodes.size(); ++i)
            EXPECT_NEAR(radiusOf(layout.nodes[i], f), c.ring, 1e-9);
    }
}

TEST(TaskLayout, RootChoiceFocusAndDepth)
{
    QList<GraphEntity> entities{task("loose"), task("a1", "feature:A"), task("a2", "feature:A"),
                                task("b1", "feature:B"), task("deep", "a1"), task("orphan", "nowhere"),
                                project(), feature("A"), feature("B")};
    QList<GraphEdge> edges = hierarchyEdges(entities);
    edges.append(GraphEdge::make("a1", "a2", GraphEdgeType::dependsOn));
    edges.append(GraphEdge::make("a1", "b1", GraphEdgeType::dependsOn));

    // No focus: the project is the root; the third level and orphans are left out.
    {
        const TaskLayout layout = buildTaskLayout(entities, edges, std::nullopt, QStringLiteral("a1"));
        const auto byId = nodesById(layout);
        EXPECT_EQ((QSet<QString>(byId.keyBegin(), byId.keyEnd())),
                  (QSet<QString>{kProject, "loose", "feature:A", "a1", "a2", "feature:B", "b1"}));
        EXPECT_TRUE(byId["a1"].isSelected);
        EXPECT_FALSE(byId["a2"].isSelected);
        EXPECT_EQ(layout.edges.size(), 8); // every edge but the one to "deep"
    }
    // A feature focus: only it and its tasks, and only edges between them.
    {
        const TaskLayout layout = buildTaskLayout(entities, edges, QStringLiteral("feature:A"), std::nullopt);
        QStringList ids;
        for (const GraphNode& n : layout.nodes)
            ids.append(n.entity.id);
        EXPECT_EQ(ids, (QStringList{"feature:A", "a1", "deep", "a2"}));
        EXPECT_EQ(layout.nodes.first().x, 0);
        EXPECT_TRUE(layout.nodes.first().isFocus);
        QStringList edgeIds;
        for (const GraphEdge& e : layout.edges)
            edgeIds.append(e.id);
        EXPECT_EQ(edgeIds, (QStringList{"feature:A-a1-parent_of", "feature:A-a2-parent_of", "a1-deep-parent_of",
                                        "a1-a2-depends_on"}));
    }
    // A focus on a task or on nothing leaves the project at the root; the task still carries the flag.
    for (const QString& focus : {QStringLiteral("a1"), QStringLiteral("gone")}) {
        const TaskLayout layout = buildTaskLayout(entities, edges, focus, std::nullopt);
        EXPECT_EQ(layout.nodes.first().entity.id, kProject) << focus.toStdString();
        EXPECT_EQ(nodesById(layout)["a1"].isFocus, focus == "a1");
    }
}

TEST(TaskLayout, ProjectWithMostChildrenWinsTheRoot)
{
    const QList<GraphEntity> entities{project("p1"), project("p2"), task("x", "p2"), task("y", "p1"),
                                      task("z", "p2")};
    const TaskLayout layout = buildTaskLayout(entities, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(layout.nodes.first().entity.id, "p2");
    const QList<GraphEntity> tied{project("p1"), project("p2")};
    EXPECT_EQ(buildTaskLayout(tied, {}, std::nullopt, std::nullopt).nodes.first().entity.id, "p1");
}

TEST(TaskLayout, WithoutProjectEverythingOnOneRing)
{
    struct Case
    {
        int count;
        double radius;
    };
    for (const Case c : {Case{1, 200}, Case{3, 200}, Case{5, 250}}) {
        QList<GraphEntity> entities;
        for (int i = 0; i < c.count; ++i)
            entities.append(task(QString::number(i), std::nullopt));
        const QList<GraphEdge> edges{GraphEdge::make("0", "9", GraphEdgeType::dependsOn)};
        const TaskLayout layout = buildTaskLayout(entities, edges, QStringLiteral("0"), std::nullopt);
        ASSERT_EQ(layout.nodes.size(), c.count);
        EXPECT_NEAR(layout.nodes.first().x, 0, 1e-9);
        EXPECT_NEAR(layout.nodes.first().y, -c.radius, 1e-9);
        for (const GraphNode& n : layout.nodes)
            EXPECT_NEAR(std::hypot(n.x, n.y), c.radius, 1e-9);
        EXPECT_EQ(layout.edges.size(), 1); // all the graph's edges
    }
    EXPECT_TRUE(buildTaskLayout({}, {}, std::nullopt, std::nullopt).nodes.isEmpty());
}

TEST(TaskLayout, LoneProjectAndOneTask)
{
    const TaskLayout alone = buildTaskLayout({project()}, {}, std::nullopt, std::nullopt);
    ASSERT_EQ(alone.nodes.size(), 1);
    EXPECT_EQ(alone.nodes.first().x, 0);
    EXPECT_TRUE(alone.edges.isEmpty());

    const QList<GraphEntity> one{task("t"), project()};
    const TaskLayout layout = buildTaskLayout(one, hierarchyEdges(one), std::nullopt, std::nullopt);
    ASSERT_EQ(layout.nodes.size(), 2);
    EXPECT_NEAR(layout.nodes[1].x, 0, 1e-9);
    EXPECT_NEAR(layout.nodes[1].y, -300, 1e-9);
}

} // namespace
} // namespace tolvik
