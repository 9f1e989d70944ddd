#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_patch.h"
#include "utils/time/instant.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tolvik {

// One task of the review page, with its creation time copied when the list was made.
struct ReviewItem
{
    Task task;
    Instant createdAt;
    bool operator==(const ReviewItem& other) const
    {
        return createdAt == other.createdAt && task.sharesRecordWith(other.task);
    }
};

// Every task of the store, whatever its status or creator, newest first; none while signed out.
QList<ReviewItem> reviewItemsOf(const QList<Task>& tasks, bool signedIn);

// Made by the assistant or the system: created by "ai-assistant" or "system", or carrying a
// quest document, key results or a parent link.
bool isAssistantCreatedTask(const Task& task);

// The local calendar day of an instant in `zone` (the local zone when invalid).
QDate reviewLocalDay(Instant instant, const QTimeZone& zone = {});
bool isSameReviewDay(Instant a, Instant b, const QTimeZone& zone = {});

// "Today", "Yesterday" (the calendar day before today, so a short or long day of a clock change
// still counts), else the weekday and date ("Monday, Mar 3") of the default locale.
QString reviewDayHeader(Instant created, Instant now, const QTimeZone& zone = {});

// The rows of the page: a header before the first item and before each item of another local
// day than the one above it.
struct ReviewRow
{
    enum class Kind { header, item };
    Kind kind = Kind::item;
    qsizetype item = -1; // index into the items; for a header, its first item
    bool operator==(const ReviewRow&) const = default;
};
// One local-day conversion per day, not per task: items are newest first, so a day lasts
// while the items stay at or after its first moment.
QList<ReviewRow> reviewRowsOf(const QList<ReviewItem>& items, const QTimeZone& zone = {});

// The currency editor's input: the knowledge reward a whole number of 0 or more, the rating
// empty or unreadable (no rating) or a whole number from 1 to 5. The patch writes
// "knowledgeReward" and, when a rating was given, "gratificationRating"; none when the input
// is refused.
std::optional<TaskPatchMap> reviewCurrencyPatch(const QString& knowledgeText, const QString& ratingText);

// The editor sheet's typed title and description as a patch, trimmed; none when the title is
// blank or nothing differs from the task.
std::optional<TaskPatchMap> reviewTypedPatch(const Task& task, const QString& title, const QString& description);

// The store's tasks of planning role project, in the store's order.
QList<Task> reviewMissionsOf(const QList<Task>& tasks);

} // namespace tolvik
