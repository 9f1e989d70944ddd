#include "models/time_tracking/tracked_time_text.h"

#include "core/formatting/tracked_time_format.h"

#include "utils/time/iso_time.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace tolvik {

QString formatPauseSummary(const TimeRun& run)
{
    const auto pauses = run.pauses();
    qint64 minutes = 0;
    for (const TimeRunPause& pause : pauses)
        minutes += pause.minutes;
    const auto count = static_cast<qint64>(pauses.size());
    return QStringLiteral("paused %1 · %2 %3")
        .arg(formatTrackedDuration(minutes))
        .arg(count)
        .arg(count == 1 ? QStringLiteral("pause") : QStringLiteral("pauses"));
}

std::optional<QString> pauseProblem(const TimeEntry& before, const TimeEntry& after, const MomentWriter& writeMoment,
                                    Instant start, Instant end, Instant now)
{
    if (!(start < end))
        return QStringLiteral("The pause has to end after it starts.");
    if (!(before.startedAt < start))
        return QStringLiteral("The pause has to start after ") + writeMoment(before.startedAt) + QLatin1Char('.');
    if (!after.endedAt) {
        if (end > now)
            return QStringLiteral("The pause can't end after now.");
    } else if (!(end < *after.endedAt)) {
        return QStringLiteral("The pause has to end before ") + writeMoment(*after.endedAt) + QLatin1Char('.');
    }
    if (end > now.plusMillis(60000))
        return QStringLiteral("A pause can't end in the future.");
    return std::nullopt;
}

std::optional<QString> sourceLine(const TimeEntry& entry)
{
    if (entry.source == QLatin1String("session"))
        return QStringLiteral("Terminal · ends itself after 15 idle minutes");
    if (entry.source == QLatin1String("agent"))
        return QStringLiteral("Supervising a coding agent · tracked automatically");
    if (entry.source == QLatin1String("activity")) {
        if (entry.deviceName && !entry.deviceName->isEmpty())
            return QStringLiteral("Tracked automatically on ") + *entry.deviceName;
        return QStringLiteral("Tracked automatically");
    }
    if (entry.mode == QLatin1String("candidate"))
        return QStringLiteral("Timer running while tracking · your activity decides its minutes");
    if (entry.mode == QLatin1String("held"))
        return QStringLiteral("Manual timer · counts until you stop it, idle or not");
    return std::nullopt;
}

QString dayLabel(Instant moment, Instant now)
{
    // Calendar dates, not 24-hour steps, so a daylight-saving change keeps "Yesterday".
    const QDate day = toLocalDateTime(moment).date();
    const QDate today = toLocalDateTime(now).date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
}

QString sharedLabel(const std::vector<TimeSharer>& sharers)
{
    QStringList labels;
    for (const TimeSharer& sharer : sharers) {
        QString label;
        if (sharer.source == QLatin1String("session")) {
            label = QLatin1Char('\'') + sharer.name.value_or(QStringLiteral("Terminal")) + QLatin1Char('\'');
        } else {
            label = QStringLiteral("your ")
                    + (sharer.source == QLatin1String("manual") ? QStringLiteral("log") : QStringLiteral("timer"));
            if (sharer.name)
                label += QStringLiteral(" on ") + *sharer.name;
        }
        if (!labels.contains(label))
            labels.push_back(label);
    }
    if (labels.isEmpty())
        return QStringLiteral("overlaps another block");
    return QStringLiteral("shared with ") + labels.join(QStringLiteral(", "));
}

QString runRangeText(const TimeRun& run, Instant now)
{
    const auto timeOf = [](Instant moment) { return formatTrackedTimeOfDay(toLocalDateTime(moment).time()); };
    const Instant start = run.entries().front().startedAt;
    const std::optional<Instant> end = run.entries().back().endedAt;
    QString text = dayLabel(start, now) + QStringLiteral(" · ") + timeOf(start);
    if (!end)
        return text + QStringLiteral(" – now");
    if (toLocalDateTime(*end).date() == toLocalDateTime(start).date())
        return text + QStringLiteral("–") + timeOf(*end);
    return text + QStringLiteral(" – ") + dayLabel(*end, now) + QStringLiteral(" · ") + timeOf(*end);
}

QString trackedBlockTitle(const TimeEntry& entry, const TaskTitleLookup& lookup)
{
    if (entry.notWork)
        return QStringLiteral("Not work");
    if (entry.isUnsorted())
        return QStringLiteral("Unsorted");
    QStringList names;
    for (const TimeAllocation& allocation : entry.allocations) {
        std::optional<QString> title = lookup ? lookup(allocation.taskId) : std::nullopt;
        if (!title)
            title = allocation.title;
        if (!title)
            names.push_back(QStringLiteral("A task"));
        else if (title->isEmpty())
            names.push_back(QStringLiteral("Untitled task"));
        else
            names.push_back(*title);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace tolvik
