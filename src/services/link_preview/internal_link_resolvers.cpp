#include "services/link_preview/internal_link_resolvers.h"

#include <QDateTime>
#include <QLocale>

#include <cstdlib>

namespace tolvik {
namespace {

QDateTime internalLinkLocalTime(Instant at)
{
    return QDateTime::fromMSecsSinceEpoch(at.millis()).toLocalTime();
}

// Abbreviated month and day in the current locale's words.
QString internalLinkMonthDay(Instant at)
{
    return QLocale().toString(internalLinkLocalTime(at).date(), QStringLiteral("MMM d"));
}

QString internalLinkMeetingStatus(ScheduledCallStatus status)
{
    return scheduledCallStatusName(status);
}

} // namespace

InternalLinkPreview taskToPreview(const Task& task)
{
    InternalLinkPreview preview;
    preview.kind = QStringLiteral("task");
    preview.id = task->id;
    preview.title = task->title;
    preview.status = displayName(task->status);
    if (task->priority != TaskPriority::none)
        preview.badges.append(displayName(task->priority));
    if (task->dueDate)
        preview.badges.append(QStringLiteral("Due ") + internalLinkMonthDay(*task->dueDate));
    for (const TaskAssignment& assignment : task->questTeam)
        preview.avatars.append(InternalLinkAvatar{assignment.userAvatar, assignment.userName.value_or(QString())});
    preview.deepLink = QStringLiteral("/app/tasks/") + task->id;
    return preview;
}

InternalLinkPreview documentToPreview(const Document& document)
{
    InternalLinkPreview preview;
    preview.kind = QStringLiteral("document");
    preview.id = document.id;
    preview.title = document.title;
    preview.status = documentStatusWire(document.status);
    const QString content = document.content.value_or(QString());
    if (!content.isEmpty())
        preview.subtitle = content.left(140);
    preview.deepLink = QStringLiteral("/app/docs/") + document.id;
    preview.isBrowserQaReport = document.hasQaEvidence();
    return preview;
}

QString relativeMeetingTime(Instant start, Instant now)
{
    const qint64 deltaMs = start.millisSince(now);
    const bool ahead = deltaMs >= 0;
    const qint64 minutes = std::llabs(deltaMs) / 60000;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    const auto relative = [ahead](qint64 count, const char* unit) -> QString {
        const QString amount = QString::number(count) + QLatin1String(unit);
        return ahead ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
    };
    if (minutes < 1)
        return QStringLiteral("now");
    if (minutes < 60)
        return relative(minutes, "m");
    if (hours < 24)
        return relative(hours, "h");
    if (days < 7)
        return relative(days, "d");
    return internalLinkMonthDay(start) + QLatin1Char(' ')
        + QLocale().toString(internalLinkLocalTime(start).time(), QLocale::ShortFormat);
}

InternalLinkPreview meetingToPreview(const ScheduledCall& meeting, const QString& code, Instant now)
{
    const QString status = internalLinkMeetingStatus(meeting.status);
    InternalLinkPreview preview;
    preview.kind = QStringLiteral("meeting");
    preview.id = code;
    preview.title = meeting.title;
    preview.subtitle = relativeMeetingTime(meeting.scheduledStart, now) + QStringLiteral(" \u00b7 ") + status;
    preview.status = status;
    preview.badges.append(QString::number(meeting.people.size()) + QStringLiteral(" participants"));
    preview.deepLink = QStringLiteral("/meet/") + code;
    preview.joinable = meeting.status == ScheduledCallStatus::scheduled || meeting.status == ScheduledCallStatus::started;
    return preview;
}

std::optional<InternalLinkPreview> resolveMeeting(const QString& code, const QList<ScheduledCall>& upcoming, Instant now)
{
    for (const ScheduledCall& meeting : upcoming) {
        if (meeting.id == code)
            return meetingToPreview(meeting, code, now);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<InternalLinkPreview>> resolveTask(
    QString id, QList<Task> loaded, std::function<QCoro::Task<std::optional<Task>>(QString id)> fetch)
{
    for (const Task& task : loaded) {
        if (task->id == id)
            co_return taskToPreview(task);
    }
    if (!fetch)
        co_return std::nullopt;
    QCoro::Task<std::optional<Task>> fetching = fetch(id);
    const std::optional<Task> fetched = co_await std::move(fetching);
    if (!fetched)
        co_return std::nullopt;
    co_return taskToPreview(*fetched);
}

} // namespace tolvik
