#pragma once

// The task workspace as a graph: the workspace project, its features and its tasks, with
// hierarchy and dependency edges. Values only; `buildTaskGraph` (models/tasks) makes one.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tolvik {

enum class GraphEntityType { task, document };
enum class GraphEdgeType { parentOf, dependsOn };

// "task", "document".
QString graphEntityTypeKey(GraphEntityType type);
// "parent_of", "depends_on": the last part of an edge id.
QString graphEdgeTypeKey(GraphEdgeType type);

inline constexpr auto kGraphWorkspaceProjectId = "project:__workspace__";
inline constexpr auto kGraphFeaturePrefix = "feature:";

struct GraphEntity
{
    QString id;
    GraphEntityType type = GraphEntityType::task;
    QString title;
    std::optional<QString> description;
    std::optional<QString> parentId;
    std::optional<QString> projectId;
    std::optional<QString> teamId;
    // "is_project", "is_feature", "is_category", "is_mission" (true) and "status" (wire value).
    QVariantMap metadata;
    // ISO-8601; empty on the project and features.
    QString updatedAt;

    bool isProject() const { return flag("is_project"); }
    bool isFeature() const { return flag("is_feature"); }
    bool isCategory() const { return flag("is_category"); }
    bool isMission() const { return flag("is_mission"); }
    // The metadata's "status" when it is a text, else empty.
    QString statusText() const;

    bool operator==(const GraphEntity&) const = default;

private:
    // Only a boolean true counts: a text "true" or a 1 does not.
    bool flag(const char* key) const;
};

// Every field but the metadata, so entities that differ only there collide.
size_t qHash(const GraphEntity& entity, size_t seed = 0) noexcept;

struct GraphEdge
{
    // "<from>-<to>-<type key>".
    QString id;
    QString fromId;
    QString toId;
    GraphEdgeType type = GraphEdgeType::parentOf;
    int weight = 1;

    static GraphEdge make(const QString& fromId, const QString& toId, GraphEdgeType type);

    bool operator==(const GraphEdge& other) const
    {
        return id == other.id && fromId == other.fromId && toId == other.toId && type == other.type;
    }
};

size_t qHash(const GraphEdge& edge, size_t seed = 0) noexcept;

// Compared by identity: every build makes new lists, and consumers only ask whether a graph is
// the one they already drew.
struct TaskGraph
{
    QList<GraphEntity> entities;
    QList<GraphEdge> edges;

    bool operator==(const TaskGraph& other) const
    {
        return entities.isSharedWith(other.entities) && entities.size() == other.entities.size()
               && edges.isSharedWith(other.edges) && edges.size() == other.edges.size();
    }
};

} // namespace tolvik
