#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Who spoke in a meeting and when, as the browser extension reports it.
struct SpeakingSpan
{
    QString name; // trimmed, 1 to 200 code points
    Instant start;
    Instant end;

    static constexpr qint64 kMaxAgeMs = 48LL * 3600 * 1000;
    static constexpr qint64 kMaxAheadMs = 5LL * 60 * 1000;
    static constexpr int kMaxNameCodePoints = 200;
    static constexpr int kMaxMerged = 5000;

    // None unless `raw` is an object with a usable name and finite epoch
    // milliseconds, end not before start, start at most 48 h before `now`
    // and end at most 5 min after it. Fractions of a millisecond are cut off.
    static std::optional<SpeakingSpan> fromEpochMs(const Json& raw, Instant now);

    // The stored form {"name", "start", "end"}, times in UTC ISO-8601. None unless the name is a
    // non-empty text and both times parse with end not before start.
    static std::optional<SpeakingSpan> fromJson(const Json& raw);
    Json toJson() const;

    // Sorted by start, each speaker's overlapping or touching spans joined into one; at most
    // kMaxMerged, the latest kept.
    static QList<SpeakingSpan> merged(const QList<SpeakingSpan>& spans);

    bool operator==(const SpeakingSpan&) const = default;
};

} // namespace tolvik
