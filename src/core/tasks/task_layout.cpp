#include "core/tasks/task_layout.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tolvik {

namespace {

constexpr double kRingBase = 300;
constexpr double kRingStep = 55;
constexpr double kSmallRingBase = 140;
constexpr double kSmallRingStep = 24;
constexpr double kLooseRingBase = 200;
constexpr double kLooseRingStep = 50;

double graphSlotAngle(qsizetype index, qsizetype count)
{
    return double(index) * 2 * std::numbers::pi / double(std::max<qsizetype>(count, 1)) - std::numbers::pi / 2;
}

} // namespace

double _ringRadius(qsizetype count, double base, double step)
{
    return std::max(base, double(count) * step);
}

TaskLayout buildTaskLayout(const QList<GraphEntity>& entities, const QList<GraphEdge>& edges,
                           const std::optional<QString>& focusId, const std::optional<QString>& selectedId)
{
    // Indices into `entities`; a later entity with the same id wins.
    QHash<QString, qsizetype> byId;
    byId.reserve(entities.size());
    for (qsizetype i = 0; i < entities.size(); ++i)
        byId.insert(entities[i].id, i);

    QHash<QString, QList<qsizetype>> kids;
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const GraphEntity& e = entities[i];
        if (e.parentId && *e.parentId != e.id && byId.contains(*e.parentId))
            kids[*e.parentId].append(i);
    }
    const QList<qsizetype> none;
    const auto kidsOf = [&](const QString& id) -> const QList<qsizetype>& {
        const auto it = kids.constFind(id);
        return it == kids.cend() ? none : *it;
    };
    const auto nodeFor = [&](const GraphEntity& e, double x, double y) {
        return GraphNode{e, x, y, focusId && *focusId == e.id, selectedId && *selectedId == e.id};
    };

    std::optional<QString> root;
    if (focusId) {
        const auto it = byId.constFind(*focusId);
        if (it != byId.cend() && (entities[*it].isProject() || entities[*it].isFeature()))
            root = *focusId;
    }
    if (!root) {
        qsizetype most = -1;
        for (const GraphEntity& e : entities) {
            if (!e.isProject())
                continue;
            const qsizetype count = kidsOf(e.id).size();
            if (count > most) {
                most = count;
                root = e.id;
            }
        }
    }

    TaskLayout layout;
    layout.nodes.reserve(entities.size());
    if (!root) {
        const qsizetype n = entities.size();
        const double radius = _ringRadius(n, kLooseRingBase, kLooseRingStep);
        layout.nodes.reserve(n);
        for (qsizetype j = 0; j < n; ++j) {
            const double angle = graphSlotAngle(j, n);
            layout.nodes.append(nodeFor(entities[j], radius * std::cos(angle), radius * std::sin(angle)));
        }
        layout.edges = edges;
        return layout;
    }

    // Placed ids, kept by the index the id resolves to (entities sharing an id share a mark).
    std::vector<bool> placedIndex(size_t(entities.size()), false);
    const auto isPlaced = [&](const QString& id) {
        const auto it = byId.constFind(id);
        return it != byId.cend() && placedIndex[size_t(*it)];
    };
    const auto isPlacedAt = [&](qsizetype index) { return isPlaced(entities[index].id); };
    const auto place = [&](qsizetype index, double x, double y) {
        placedIndex[size_t(byId.value(entities[index].id))] = true;
        layout.nodes.append(nodeFor(entities[index], x, y));
    };
    // Children on a ring of `radius` around (x, y); a child already placed keeps its slot empty.
    const auto ring = [&](const QList<qsizetype>& children, double radius, double x, double y, bool deeper) {
        const qsizetype n = children.size();
        for (qsizetype i = 0; i < n; ++i) {
            const GraphEntity& child = entities[children[i]];
            if (isPlacedAt(children[i]))
                continue;
            const double angle = graphSlotAngle(i, n);
            const double cx = x + radius * std::cos(angle);
            const double cy = y + radius * std::sin(angle);
            place(children[i], cx, cy);
            if (!deeper)
                continue;
            const QList<qsizetype>& grandchildren = kidsOf(child.id);
            const qsizetype m = grandchildren.size();
            const double small = _ringRadius(m, kSmallRingBase, kSmallRingStep);
            for (qsizetype j = 0; j < m; ++j) {
                if (isPlacedAt(grandchildren[j]))
                    continue;
                const double a = graphSlotAngle(j, m);
                place(grandchildren[j], cx + small * std::cos(a), cy + small * std::sin(a));
            }
        }
    };
    // placeRadial of the root at the origin.
    const qsizetype rootIndex = byId.value(*root);
    place(rootIndex, 0, 0);
    const QList<qsizetype>& children = kidsOf(*root);
    ring(children, _ringRadius(children.size(), kRingBase, kRingStep), 0, 0, true);

    layout.edges.reserve(edges.size());
    for (const GraphEdge& edge : edges)
        if (isPlaced(edge.fromId) && isPlaced(edge.toId))
            layout.edges.append(edge);
    return layout;
}

} // namespace tolvik
