#include "services/preferences/data_sharing_summary.h"

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <cmath>

namespace tolvik {

DataSharingSummary DataSharingSummary::fromJson(const Json& json)
{
    if (!json.is_object())
        throw JsonFormatError("expected a JSON object");
    DataSharingSummary summary;
    const auto sharing = json.find("sharing");
    summary.isSharing = !(sharing != json.end() && sharing->is_boolean() && !sharing->get<bool>());
    const auto since = json.find("opted_in_at");
    if (since != json.end() && since->is_string())
        summary.sharingSince = parseIsoLenient(since->get<QString>());
    const auto today = json.find("events_today");
    if (today != json.end() && !today->is_null()) {
        if (!today->is_number())
            throw JsonFormatError("events_today is not a number");
        summary.countedToday = today->is_number_float() ? static_cast<qint64>(std::trunc(today->get<double>()))
                                                        : today->get<qint64>();
    }
    return summary;
}

Json DataSharingSummary::toJson() const
{
    return Json{{"sharing", isSharing},
                {"opted_in_at", sharingSince ? Json(formatWireTime(*sharingSince)) : Json()},
                {"events_today", countedToday}};
}

DataSharingSummary DataSharingSummary::withSharing(bool sharing) const
{
    if (sharing == isSharing)
        return *this;
    DataSharingSummary next = *this;
    next.isSharing = sharing;
    next.sharingSince = sharing ? std::optional<Instant>(Clock::instance().now()) : std::nullopt;
    return next;
}

} // namespace tolvik
