#pragma once

#include "models/calendar/calendar_person.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <stdexcept>

namespace tolvik {

// A scheduled meeting; only the fields read so far (id, last update, people).
struct ScheduledCall
{
    QString id;
    Instant updatedAt;
    QList<CalendarPerson> people;

    // Throws std::invalid_argument without an "id". A missing "updated_at" reads as now.
    static ScheduledCall fromJson(const Json& json);

    bool operator==(const ScheduledCall&) const = default;
};

} // namespace tolvik
