#pragma once

#include "core/preferences/synced_preference.h"
#include "utils/json/json.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The days and hours in which the user can be booked.
struct WorkingHours
{
    QList<int> days{1, 2, 3, 4, 5}; // 1 = Monday .. 7 = Sunday, ascending, no repeats, never empty
    QString start = QStringLiteral("09:00"); // "HH:mm", 24-hour clock
    QString end = QStringLiteral("18:00");   // later than start

    // An object whose "days" are all 1..7 (at least one) and whose "start" and "end" are "HH:mm"
    // with the start earlier; days come back de-duplicated and sorted. A single bad day rejects it.
    static std::optional<WorkingHours> tryParse(const Json& value);
    static std::optional<WorkingHours> tryParse(const WorkingHours& value) { return value; }
    // Hours × 60 + minutes of an "HH:mm" text (00:00 to 23:59); none for any other text.
    static std::optional<int> minutesOf(const QString& text);
    // "HH:mm" of minutes after midnight.
    static QString clockOf(int minutes);

    Json toJson() const;
    WorkingHours copyWith(std::optional<QList<int>> days = std::nullopt, std::optional<QString> start = std::nullopt,
                          std::optional<QString> end = std::nullopt) const;
    bool operator==(const WorkingHours&) const = default;
};

inline size_t qHash(const WorkingHours& hours, size_t seed = 0)
{
    return qHashMulti(seed, hours.days, hours.start, hours.end);
}

// The synced "scheduling.working-hours" (default Monday to Friday, 09:00 to 18:00); a stored value
// that does not parse reads as the default.
const SyncedPreference<WorkingHours>& workingHoursPreference();

} // namespace tolvik
