#pragma once

#include "models/tasks/list/task_lens.h"
#include "utils/time/instant.h"

#include <QDate>
#include <QString>

#include <optional>

namespace tolvik {

class Task;

// Whether the properties row offers an editor control: never when the lens hides it; the
// time-tracking and enrich controls only with gamification.
bool taskEditorControlShown(const TaskLensConfig& config, bool gamification, TaskEditorControl control);

// "Template" for a template without parents, "Recommended practice" for one with; none for a task.
std::optional<QString> taskTemplateBadgeLabel(const Task& task);

// The estimate as its field shows it: empty for none, "2" for whole hours, else the shortest
// decimal form ("1.5").
QString hoursFieldText(std::optional<double> value);

// What leaving the estimate field writes. None: nothing (the text equals the value, or it does
// not read as a number, in which case the field shows the value again). Otherwise the new
// estimate, itself none when the field was emptied.
std::optional<std::optional<double>> hoursFieldCommit(const QString& text, std::optional<double> value);

// The due date's stored UTC calendar day in the "MMMd" skeleton of the locale ("Mar 5" in
// en_US), the same day in every time zone. An empty locale is "en_US".
QString formatTaskDueDate(Instant date, const QString& locale = {});
// The day the due-date calendar starts on: the date's stored (UTC) day, else today.
QDate taskDueDateInitialDay(std::optional<Instant> current, QDate today);
// A picked day as the due date: that day at midnight UTC.
Instant taskDueDateOfDay(QDate day);
// The calendar's range.
inline QDate taskDueDateFirstDay() { return QDate(2000, 1, 1); }
inline QDate taskDueDateLastDay() { return QDate(2100, 1, 1); }

} // namespace tolvik
