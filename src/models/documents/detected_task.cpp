#include "models/documents/detected_task.h"

#include "utils/json/json.h"

#include <QDateTime>

namespace tolvik {

namespace {

QString textOr(const Json& map, const char* key, const QString& fallback)
{
    if (!map.is_object())
        return fallback;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QDate> dateOf(const Json& map)
{
    const QString text = textOr(map, "dueDate", QString());
    if (text.isEmpty())
        return std::nullopt;
    // A date alone, or a time: one with an offset reads in UTC, one without as written.
    // QDate reads the first ten characters of anything longer, so only a bare date goes there.
    if (text.size() == 10) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.timeSpec() == Qt::LocalTime ? time.date() : time.toUTC().date();
}

} // namespace

DetectedTask DetectedTask::fromMap(const Json& map)
{
    DetectedTask task;
    task.title = textOr(map, "title", QStringLiteral("Untitled Task"));
    task.description = textOr(map, "description", QString());
    task.priority = textOr(map, "priority", QStringLiteral("medium"));
    task.dueDate = dateOf(map);
    if (map.is_object()) {
        const auto it = map.find("subtasks");
        if (it != map.end() && it->is_array()) {
            QList<DetectedSubtask> subtasks;
            for (const Json& entry : *it)
                subtasks.append({textOr(entry, "title", QStringLiteral("Untitled Subtask")), textOr(entry, "description", QString())});
            task.subtasks = std::move(subtasks);
        }
    }
    return task;
}

} // namespace tolvik
