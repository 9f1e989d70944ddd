#include "models/linked_work_views/room_tasks_view.h"

#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace tolvik {

int roomTaskPercent(int done, int total)
{
    if (total <= 0)
        return 0;
    return static_cast<int>(std::floor(done * 100.0 / total + 0.5));
}

RoomTasksFigures roomTasksFigures(const QList<Task>& tasks)
{
    RoomTasksFigures figures;
    figures.total = int(tasks.size());
    for (const Task& task : tasks) {
        switch (task->status) {
        case TaskStatus::done:
            ++figures.done;
            break;
        case TaskStatus::inProgress:
            ++figures.inProgress;
            break;
        case TaskStatus::cancelled:
            ++figures.cancelled;
            break;
        default:
            break;
        }
    }
    figures.open = figures.total - figures.done - figures.cancelled;
    figures.percent = roomTaskPercent(figures.done, figures.total);
    return figures;
}

QString roomTasksFiguresLine(const RoomTasksFigures& figures)
{
    if (figures.total <= 0)
        return {};
    QStringList parts;
    parts.append(QString::number(figures.done) + QLatin1Char('/') + QString::number(figures.total)
                 + QStringLiteral(" done"));
    parts.append(QString::number(figures.percent) + QStringLiteral("% complete"));
    if (figures.inProgress > 0)
        parts.append(QString::number(figures.inProgress) + QStringLiteral(" in progress"));
    if (figures.open > 0)
        parts.append(QString::number(figures.open) + QStringLiteral(" open"));
    return parts.join(QStringLiteral(" · "));
}

QString roomTasksTitle(const std::optional<QString>& roomName)
{
    if (!roomName || roomName->trimmed().isEmpty())
        return QStringLiteral("Tasks in this channel");
    return QStringLiteral("Tasks in ") + *roomName;
}

TaskStatus nextCycledStatus(TaskStatus status)
{
    switch (status) {
    case TaskStatus::todo:
        return TaskStatus::inProgress;
    case TaskStatus::inProgress:
        return TaskStatus::testing;
    case TaskStatus::testing:
        return TaskStatus::done;
    case TaskStatus::done:
    case TaskStatus::backlog:
    case TaskStatus::cancelled:
        return TaskStatus::todo;
    }
    return TaskStatus::todo;
}

QString roomTaskShortDate(Instant date, Instant now)
{
    const QTimeZone zone = localTimeZone();
    const QDate day = QDateTime::fromMSecsSinceEpoch(date.millis(), zone).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(now.millis(), zone).date();
    // Whole days between the two local midnights, cut toward zero (a daylight-saving day is 23 or 25 hours).
    const qint64 hours = QDateTime(today, QTime(0, 0), zone).secsTo(QDateTime(day, QTime(0, 0), zone)) / 3600;
    const qint64 d = hours / 24;
    if (d == 0)
        return QStringLiteral("today");
    if (d == 1)
        return QStringLiteral("tomorrow");
    if (d == -1)
        return QStringLiteral("yesterday");
    if (d >= 2 && d <= 6)
        return QStringLiteral("in ") + QString::number(d) + QLatin1Char('d');
    if (d >= -6 && d <= -2)
        return QString::number(-d) + QStringLiteral("d ago");
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QLatin1String(months[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.day());
}

QString roomTaskAssignees(const Task& task)
{
    QStringList names;
    for (const TaskAssignment& assignment : task->questTeam)
        if (assignment.userName && !assignment.userName->isEmpty())
            names.append(*assignment.userName);
    return names.join(QStringLiteral(", "));
}

bool isRoomTaskAssignee(const Task& task, const std::optional<QString>& userId)
{
    if (!userId || userId->isEmpty())
        return false;
    for (const TaskAssignment& assignment : task->questTeam)
        if (assignment.actorId == *userId)
            return true;
    return false;
}

} // namespace tolvik
