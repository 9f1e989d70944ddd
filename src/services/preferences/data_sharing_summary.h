#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <optional>

namespace tolvik {

// What the user shares of product analytics, as the backend counts it.
struct DataSharingSummary
{
    bool isSharing = true;
    std::optional<Instant> sharingSince;
    qint64 countedToday = 0;

    // "sharing" is on unless exactly false; "opted_in_at" only when it parses;
    // "events_today" a number (missing or null: 0). Throws JsonFormatError when
    // the value is not an object or "events_today" is not a number.
    static DataSharingSummary fromJson(const Json& json);
    Json toJson() const;

    // Switching on starts "sharing since" now; switching off clears it.
    DataSharingSummary withSharing(bool sharing) const;

    bool operator==(const DataSharingSummary&) const = default;
};

} // namespace tolvik
