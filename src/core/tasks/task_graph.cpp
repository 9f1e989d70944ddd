#include "core/tasks/task_graph.h"

#include <QHash>

namespace tolvik {

QString graphEntityTypeKey(GraphEntityType type)
{
    switch (type) {
    case GraphEntityType::task: return QStringLiteral("task");
    case GraphEntityType::document: return QStringLiteral("document");
    }
    return QStringLiteral("task");
}

QString graphEdgeTypeKey(GraphEdgeType type)
{
    switch (type) {
    case GraphEdgeType::parentOf: return QStringLiteral("parent_of");
    case GraphEdgeType::dependsOn: return QStringLiteral("depends_on");
    }
    return QStringLiteral("parent_of");
}

bool GraphEntity::flag(const char* key) const
{
    const auto it = metadata.constFind(QLatin1String(key));
    return it != metadata.cend() && it->typeId() == QMetaType::Bool && it->toBool();
}

QString GraphEntity::statusText() const
{
    const auto it = metadata.constFind(QStringLiteral("status"));
    return it != metadata.cend() && it->typeId() == QMetaType::QString ? it->toString() : QString();
}

size_t qHash(const GraphEntity& e, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, e.id);
    seed = combine(seed, int(e.type));
    seed = combine(seed, e.title);
    seed = combine(seed, e.description.value_or(QString()));
    seed = combine(seed, e.description.has_value());
    seed = combine(seed, e.parentId.value_or(QString()));
    seed = combine(seed, e.projectId.value_or(QString()));
    seed = combine(seed, e.teamId.value_or(QString()));
    seed = combine(seed, e.teamId.has_value());
    seed = combine(seed, e.updatedAt);
    return seed;
}

GraphEdge GraphEdge::make(const QString& fromId, const QString& toId, GraphEdgeType type)
{
    GraphEdge edge;
    edge.id = fromId + QLatin1Char('-') + toId + QLatin1Char('-') + graphEdgeTypeKey(type);
    edge.fromId = fromId;
    edge.toId = toId;
    edge.type = type;
    return edge;
}

size_t qHash(const GraphEdge& edge, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, edge.id);
    seed = combine(seed, edge.fromId);
    seed = combine(seed, edge.toId);
    seed = combine(seed, int(edge.type));
    seed = combine(seed, edge.weight);
    return seed;
}

} // namespace tolvik
