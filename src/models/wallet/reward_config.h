#pragma once

#include "utils/json/json_fwd.h"

#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

// How a currency's reward multiplier starts and where it stops.
struct CurrencyMultiplierConfig
{
    double start = 1;
    std::optional<double> max;

    // "start", "max" (null when none).
    Json toJson() const;
    bool operator==(const CurrencyMultiplierConfig&) const = default;
};

// A task's multiplier configuration by currency key.
using RewardConfig = QMap<QString, CurrencyMultiplierConfig>;

// Never fails: anything but an object is empty; only the six reward currencies whose
// value is an object with a finite "start" are kept; a "max" that is not a finite
// number reads as none.
RewardConfig parseRewardConfig(const Json& value);
Json rewardConfigToJson(const RewardConfig& config);

size_t qHash(const CurrencyMultiplierConfig& config, size_t seed = 0);

} // namespace tolvik
