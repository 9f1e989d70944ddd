#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>
#include <set>

namespace tolvik {

// The synced preferences of one user as this window knows them.
struct SyncedPreferences
{
    std::optional<QString> userId;
    // Key -> JSON value; a null write or remote null removes the key.
    Json values = Json::object();
    // The device mirror has been read for this user, or a local write happened.
    bool hydrated = false;
    // The server's map has been read and reconciled (and after every good flush).
    bool synced = false;
    // Keys whose last flush the server refused.
    std::set<QString> refusedKeys;

    SyncedPreferences copyWith(std::optional<Json> nextValues, std::optional<bool> nextHydrated = std::nullopt,
                               std::optional<bool> nextSynced = std::nullopt,
                               std::optional<std::set<QString>> nextRefused = std::nullopt) const;

    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const SyncedPreferences&) const;
};

// The user's analytics consent: never while signed out; before the first
// server read only when "analytics.share" is known locally; then the stored
// value (default on).
bool sharesAnalytics(const SyncedPreferences& preferences);

} // namespace tolvik
