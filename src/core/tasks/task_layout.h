#pragma once

// The radial layout of a task graph: a root at the origin, its children on a ring, their
// children on small rings; nothing deeper. Pure.

#include "core/tasks/task_graph.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct GraphNode
{
    GraphEntity entity;
    // Graph units (screen points at zoom 1); y grows downward.
    double x = 0;
    double y = 0;
    bool isFocus = false;
    bool isSelected = false;

    bool operator==(const GraphNode&) const = default;
};

// Painters compare layouts by identity: a new layout is a new pair of lists.
struct TaskLayout
{
    QList<GraphNode> nodes;
    // Only edges whose both ends were placed, in the graph's order.
    QList<GraphEdge> edges;

    bool sameAs(const TaskLayout& other) const
    {
        return nodes.isSharedWith(other.nodes) && nodes.size() == other.nodes.size()
               && edges.isSharedWith(other.edges) && edges.size() == other.edges.size();
    }
};

// The larger of `base` and count × step.
double _ringRadius(qsizetype count, double base, double step);

// The root is the focus when it names a project or feature, else the project with the most
// children (the earlier on a tie); without one every entity sits on one ring.
TaskLayout buildTaskLayout(const QList<GraphEntity>& entities, const QList<GraphEdge>& edges,
                           const std::optional<QString>& focusId, const std::optional<QString>& selectedId);

} // namespace tolvik
