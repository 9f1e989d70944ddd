#include "models/tasks/records/task_team.h"

#include "models/user/user.h"

#include <QDateTime>

#include <array>

namespace tolvik {

std::optional<QString> taskPersonName(const QString& userId, const Task& task, const std::optional<User>& cached,
                                      const std::optional<User>& signedIn)
{
    if (userId.isEmpty())
        return std::nullopt;
    if (signedIn && signedIn->id == userId) {
        const QString own = signedIn->displayName.isEmpty() ? signedIn->email : signedIn->displayName;
        if (!own.isEmpty())
            return own;
    }
    if (cached && !cached->displayName.isEmpty())
        return cached->displayName;
    for (const TaskAssignment& assignment : task->questTeam)
        if (assignment.actorId == userId)
            return assignment.userName && !assignment.userName->isEmpty() ? assignment.userName : std::nullopt;
    return std::nullopt;
}

QString taskCreatedDate(Instant createdAt)
{
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = QDateTime::fromMSecsSinceEpoch(createdAt.millis(), Qt::UTC).date();
    return QStringLiteral("%1 %2 %3")
        .arg(day.day())
        .arg(QLatin1String(kMonths[std::size_t(day.month() - 1)]))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

} // namespace tolvik
