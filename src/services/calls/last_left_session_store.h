#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// A call the user left while others stayed in it.
struct LastLeftEntry
{
    static constexpr qint64 kLifetimeSeconds = 180;

    int otherActiveCount = 0;
    std::optional<QString> roomId;
    Instant at;

    // More than 180 s since `at` (exactly 180 s still counts).
    bool isExpired(Instant now) const;
    // {"otherActiveCount", "roomId", "at"}; "at" is local time with its UTC offset.
    Json toJson() const;
    // None when a field has the wrong type or "at" cannot be read; a zone-less
    // "at" (the form older builds wrote) is read as local time.
    static std::optional<LastLeftEntry> fromJson(const Json& json);

    bool operator==(const LastLeftEntry&) const = default;
};

// The calls the user just left, for three minutes, so a call card can show at
// once that the call goes on, also across a restart. Kept in memory and
// mirrored to the preference "last_left_sessions_v1". Keys are canonical call
// ids. Used on the main thread only.
class LastLeftSessionStore
{
public:
    static inline const QString kPreferenceKey = QStringLiteral("last_left_sessions_v1");

    // Loads the preference once per process; later calls do nothing.
    [[nodiscard]] static QCoro::Task<void> init();
    // The user left `key` now with `otherActiveCount` others still in it.
    static void set(const QString& key, int otherActiveCount);
    // Removes and returns the key's entry, expired or not.
    static std::optional<LastLeftEntry> take(const QString& key);
    // Writes the store (expired entries dropped; empty: the preference removed).
    static void persistAsync();

    // Sign-out and account switch: the calls were the leaving user's.
    static void clear();

    // Tests: an empty, unloaded store over `prefs` (nullptr: the process preferences).
    static void resetForTesting(Preferences* prefs = nullptr);
    static int sizeForTesting();
};

} // namespace tolvik
