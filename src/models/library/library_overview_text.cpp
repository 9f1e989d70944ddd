#include "models/library/library_overview_text.h"

#include "core/documents/document_kinds.h"
#include "models/library/library_overview.h"
#include "models/tasks/records/new_task.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/iso_time.h"

namespace tolvik::overview_text {

QString joined(const QList<std::optional<QString>>& parts, const QString& separator)
{
    QStringList kept;
    for (const std::optional<QString>& part : parts)
        if (part && !part->isEmpty())
            kept.append(*part);
    return kept.join(separator);
}

std::optional<QString> ago(const std::optional<QString>& iso, Instant now)
{
    if (!iso)
        return std::nullopt;
    const std::optional<Instant> at = parseIsoLenient(*iso);
    if (!at)
        return std::nullopt;
    return formatRelativeTime(*at, now);
}

QString plural(int count, const QString& word, const std::optional<QString>& plural)
{
    const QString noun = count == 1 ? word : plural.value_or(word + QStringLiteral("s"));
    return QString::number(count) + QLatin1Char(' ') + noun;
}

std::optional<QString> whereLine(const std::optional<OverviewParent>& parent)
{
    if (!parent)
        return std::nullopt;
    return QStringLiteral("in ") + titleOrUntitled(parent->title);
}

std::optional<QString> workMeta(const OverviewWork& work, Instant now)
{
    std::optional<QString> badge;
    if (work.kind)
        badge = DocumentKinds::badge(work.kind, work.page.label);
    std::optional<QString> edited;
    if (const std::optional<QString> when = ago(work.updatedAt, now))
        edited = QStringLiteral("edited ") + *when;
    const QString first = joined({badge, whereLine(work.page.parent), edited});
    if (!work.firstTask)
        return first.isEmpty() ? std::nullopt : std::optional<QString>(first);
    const OverviewFirstTask& task = *work.firstTask;
    QString taskPart = joined({QStringLiteral("Task: ") + task.title, displayName(taskStatusFromString(task.status)),
                               task.assigneeName});
    if (work.tasksTotal >= 2)
        taskPart += QStringLiteral(" \u00B7 ") + QString::number(work.tasksDone) + QStringLiteral(" of ")
                    + QString::number(work.tasksTotal) + QStringLiteral(" tasks done");
    return joined({first, taskPart}, QStringLiteral(" \u2014 "));
}

QString groupChip(const OverviewGroup& group)
{
    QString text = group.name + QStringLiteral(" group \u00B7 ") + plural(group.people, QStringLiteral("person"), QStringLiteral("people"));
    if (group.agents > 0)
        text += QStringLiteral(", ") + plural(group.agents, QStringLiteral("agent"));
    return text;
}

std::optional<QString> allLink(int shown, int more, const QString& noun)
{
    if (more < 1)
        return std::nullopt;
    return QStringLiteral("All ") + QString::number(more + shown) + QLatin1Char(' ') + noun;
}

QString collectionLine(const OverviewCollection& collection)
{
    std::optional<QString> processes;
    if (collection.processes > 0)
        processes = plural(collection.processes, QStringLiteral("process"), QStringLiteral("processes"));
    std::optional<QString> working;
    if (collection.inProgress > 0)
        working = QString::number(collection.inProgress) + QStringLiteral(" in progress");
    return joined({plural(collection.pages, QStringLiteral("page")), processes, working});
}

QString datedMeta(const OverviewDated& item, Instant now)
{
    return joined({ago(item.updatedAt, now), whereLine(item.parent)});
}

std::optional<QString> linkedMeta(const OverviewLinkedWork& item)
{
    if (item.total < 1)
        return std::nullopt;
    return QString::number(item.done) + QStringLiteral(" of ") + QString::number(item.total) + QStringLiteral(" tasks done");
}

QString changeMeta(const OverviewChange& change, Instant now)
{
    std::optional<QString> by;
    if (change.actorName && !change.actorName->isEmpty())
        by = QStringLiteral("by ") + *change.actorName;
    return joined({ago(change.at, now), by});
}

std::optional<QString> archiveLine(int archivedCount)
{
    if (archivedCount <= 0)
        return std::nullopt;
    return plural(archivedCount, QStringLiteral("finished page")) + QStringLiteral(", kept as history");
}

QString titleOrUntitled(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled") : title;
}

} // namespace tolvik::overview_text
