#include "models/tasks/list/task_graph_build.h"

#include "models/tasks/records/new_task.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QSet>

namespace tolvik {

namespace {

QString featureNameOf(const Task& task)
{
    const Json& metadata = task.metadataJson();
    if (!metadata.is_object())
        return {};
    const auto it = metadata.find("feature");
    if (it == metadata.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

} // namespace

TaskGraph buildTaskGraph(const QList<Task>& tasks, const QString& projectLabel)
{
    const QString projectId = QString::fromLatin1(kGraphWorkspaceProjectId);
    QSet<QString> taskIds;
    taskIds.reserve(tasks.size());
    for (const Task& task : tasks)
        taskIds.insert(task->id);
    const std::optional<QString> teamId = tasks.isEmpty() ? std::nullopt : tasks.first()->teamId;

    QList<GraphEntity> categories;
    QSet<QString> categoryIds;
    GraphEntity project;
    project.id = projectId;
    project.type = GraphEntityType::document;
    project.title = projectLabel;
    project.teamId = teamId;
    project.metadata = {{QStringLiteral("is_project"), true}, {QStringLiteral("is_category"), true}};
    categories.append(project);
    categoryIds.insert(projectId);

    TaskGraph graph;
    graph.entities.reserve(tasks.size() + 1);
    graph.edges.reserve(tasks.size() * 2);
    QSet<QString> edgeIds;
    edgeIds.reserve(tasks.size() * 2);
    const auto addEdge = [&](const QString& from, const QString& to, GraphEdgeType type) {
        GraphEdge edge = GraphEdge::make(from, to, type);
        if (edgeIds.contains(edge.id))
            return;
        edgeIds.insert(edge.id);
        graph.edges.append(std::move(edge));
    };

    const QVariantMap featureMetadata{{QStringLiteral("is_feature"), true}, {QStringLiteral("is_category"), true}};
    // One shared metadata map per status: tasks of a status share it rather than each making one.
    QHash<int, QVariantMap> statusMetadata;
    for (const Task& task : tasks) {
        const QString feature = featureNameOf(task);
        QString parent = projectId;
        if (!feature.isEmpty()) {
            parent = QString::fromLatin1(kGraphFeaturePrefix) + feature;
            if (!categoryIds.contains(parent)) {
                GraphEntity entity;
                entity.id = parent;
                entity.type = GraphEntityType::document;
                entity.title = feature;
                entity.parentId = projectId;
                entity.projectId = projectId;
                entity.teamId = teamId;
                entity.metadata = featureMetadata;
                categories.append(std::move(entity));
                categoryIds.insert(parent);
                addEdge(projectId, parent, GraphEdgeType::parentOf);
            }
        }
        GraphEntity entity;
        entity.id = task->id;
        entity.type = GraphEntityType::task;
        entity.title = task->title;
        if (!task->description.isEmpty())
            entity.description = task->description;
        entity.parentId = parent;
        entity.projectId = projectId;
        entity.teamId = task->teamId;
        auto status = statusMetadata.find(int(task->status));
        if (status == statusMetadata.end())
            status = statusMetadata.insert(int(task->status), {{QStringLiteral("status"), wireValue(task->status)}});
        entity.metadata = *status;
        entity.updatedAt = formatWireTime(task->updatedAt);
        graph.entities.append(std::move(entity));
        addEdge(parent, task->id, GraphEdgeType::parentOf);
        for (const QString& dependency : task->dependsOn)
            if (taskIds.contains(dependency))
                addEdge(dependency, task->id, GraphEdgeType::dependsOn);
    }
    graph.entities.append(categories);
    return graph;
}

} // namespace tolvik
