#include "models/dashboard/review_items.h"

#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>

#include <algorithm>

namespace tolvik {

namespace {

QTimeZone reviewZoneOr(const QTimeZone& zone)
{
    return zone.isValid() ? zone : localTimeZone();
}

// The first moment of a local day (a day whose midnight a clock change skips starts later).
Instant reviewDayStart(const QDate& day, const QTimeZone& zone)
{
    const QDateTime start(day, QTime(0, 0), zone);
    return instantFromDateTime(start).value_or(Instant::fromMillis(start.toMSecsSinceEpoch()));
}

std::optional<qint64> reviewWholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QList<ReviewItem> reviewItemsOf(const QList<Task>& tasks, bool signedIn)
{
    QList<ReviewItem> items;
    if (!signedIn)
        return items;
    items.reserve(tasks.size());
    for (const Task& task : tasks)
        items.append(ReviewItem{task, task->createdAt});
    std::sort(items.begin(), items.end(),
              [](const ReviewItem& a, const ReviewItem& b) { return a.createdAt > b.createdAt; });
    return items;
}

bool isAssistantCreatedTask(const Task& task)
{
    return task->createdBy == QLatin1String("ai-assistant") || task->createdBy == QLatin1String("system")
        || !task->questDocument.isEmpty() || !task->keyResults.isEmpty() || !task->parentLinkIds.isEmpty();
}

QDate reviewLocalDay(Instant instant, const QTimeZone& zone)
{
    return toDateTime(instant, reviewZoneOr(zone)).date();
}

bool isSameReviewDay(Instant a, Instant b, const QTimeZone& zone)
{
    const QTimeZone shown = reviewZoneOr(zone);
    return reviewLocalDay(a, shown) == reviewLocalDay(b, shown);
}

QString reviewDayHeader(Instant created, Instant now, const QTimeZone& zone)
{
    const QTimeZone shown = reviewZoneOr(zone);
    const QDate day = reviewLocalDay(created, shown);
    const QDate today = reviewLocalDay(now, shown);
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return formatDatePattern(created, QStringLiteral("EEEE, MMM d"), {}, shown.id());
}

QList<ReviewRow> reviewRowsOf(const QList<ReviewItem>& items, const QTimeZone& zone)
{
    const QTimeZone shown = reviewZoneOr(zone);
    QList<ReviewRow> rows;
    rows.reserve(items.size() + items.size() / 8 + 1);
    std::optional<Instant> dayStart;
    std::optional<Instant> nextDayStart;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Instant at = items[i].createdAt;
        // Within the day above while at or after its first moment and before the next day's.
        if (!dayStart || at < *dayStart || at >= *nextDayStart) {
            const QDate day = reviewLocalDay(at, shown);
            dayStart = reviewDayStart(day, shown);
            nextDayStart = reviewDayStart(day.addDays(1), shown);
            rows.append(ReviewRow{ReviewRow::Kind::header, i});
        }
        rows.append(ReviewRow{ReviewRow::Kind::item, i});
    }
    return rows;
}

std::optional<TaskPatchMap> reviewCurrencyPatch(const QString& knowledgeText, const QString& ratingText)
{
    const std::optional<qint64> knowledge = reviewWholeNumber(knowledgeText.trimmed());
    if (!knowledge || *knowledge < 0)
        return std::nullopt;
    const QString ratingTrimmed = ratingText.trimmed();
    // An empty or unreadable rating is no rating; the stored one stays.
    const std::optional<qint64> rating = ratingTrimmed.isEmpty() ? std::nullopt : reviewWholeNumber(ratingTrimmed);
    if (rating && (*rating < 1 || *rating > 5))
        return std::nullopt;
    TaskPatchMap patch{{QStringLiteral("knowledgeReward"), Json(*knowledge)}};
    if (rating)
        patch.set(QStringLiteral("gratificationRating"), Json(*rating));
    return patch;
}

std::optional<TaskPatchMap> reviewTypedPatch(const Task& task, const QString& title, const QString& description)
{
    const QString trimmedTitle = title.trimmed();
    const QString trimmedDescription = description.trimmed();
    if (trimmedTitle.isEmpty())
        return std::nullopt;
    if (trimmedTitle == task->title && trimmedDescription == task->description)
        return std::nullopt;
    return TaskPatchMap{{QStringLiteral("title"), Json(trimmedTitle.toStdString())},
                        {QStringLiteral("description"), Json(trimmedDescription.toStdString())}};
}

QList<Task> reviewMissionsOf(const QList<Task>& tasks)
{
    QList<Task> missions;
    for (const Task& task : tasks) {
        if (task->planningRole == TaskPlanningRole::project)
            missions.append(task);
    }
    return missions;
}

} // namespace tolvik
