#include "models/tasks/editor/task_properties_rules.h"

#include "models/tasks/records/task.h"
#include "utils/format/locale_format.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace tolvik {

bool taskEditorControlShown(const TaskLensConfig& config, bool gamification, TaskEditorControl control)
{
    if (config.hiddenControls.contains(control))
        return false;
    if (gamification)
        return true;
    return control != TaskEditorControl::timeTracking && control != TaskEditorControl::enrich;
}

std::optional<QString> taskTemplateBadgeLabel(const Task& task)
{
    if (!task->isTemplate)
        return std::nullopt;
    return task->parentLinkIds.isEmpty() ? QStringLiteral("Template") : QStringLiteral("Recommended practice");
}

QString hoursFieldText(std::optional<double> value)
{
    if (!value)
        return {};
    if (std::isfinite(*value) && *value == std::floor(*value) && std::abs(*value) < 1e15)
        return QString::number(static_cast<qint64>(*value));
    return QString::number(*value, 'g', QLocale::FloatingPointShortest);
}

std::optional<std::optional<double>> hoursFieldCommit(const QString& text, std::optional<double> value)
{
    const QString trimmed = text.trimmed();
    std::optional<double> next;
    if (!trimmed.isEmpty()) {
        bool ok = false;
        const double read = QLocale::c().toDouble(trimmed, &ok);
        // Letters must not clear a set estimate: nothing is written and the value shows again.
        if (!ok || !std::isfinite(read))
            return std::nullopt;
        next = read;
    }
    if (next == value)
        return std::nullopt;
    return next;
}

QString formatTaskDueDate(Instant date, const QString& locale)
{
    // Formatting in UTC reads the stored calendar day whatever the local zone is.
    return formatDate(date, QStringLiteral("MMMd"), locale.isEmpty() ? QStringLiteral("en_US") : locale,
                      QStringLiteral("UTC"));
}

QDate taskDueDateInitialDay(std::optional<Instant> current, QDate today)
{
    if (!current)
        return today;
    return QDateTime::fromMSecsSinceEpoch(current->millis(), QTimeZone::utc()).date();
}

Instant taskDueDateOfDay(QDate day)
{
    return Instant::fromMillis(QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
}

} // namespace tolvik
