#include "models/meetings/scheduled_call.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

ScheduledCall ScheduledCall::fromJson(const Json& json)
{
    const std::optional<QString> id = JsonRead::text(json, "id");
    if (!id)
        throw std::invalid_argument("a scheduled call needs an id");
    ScheduledCall call;
    call.id = *id;
    const std::optional<QString> updated = JsonRead::text(json, "updated_at");
    std::optional<Instant> at = updated ? parseIsoLenient(*updated, ZonelessAs::Local) : std::nullopt;
    call.updatedAt = at.value_or(Clock::instance().now());
    if (const Json* people = JsonRead::field(json, "people"))
        call.people = CalendarPerson::listFromJson(*people);
    return call;
}

} // namespace tolvik
