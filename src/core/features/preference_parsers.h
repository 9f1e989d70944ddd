#pragma once

#include "core/preferences/synced_preference.h"
#include "utils/json/json.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The texts of "bundleIds" in the "meetings.never-record-apps" object;
// other items are skipped.
QSet<QString> neverRecordBundleIds(const Json& value);
// The "meetings.never-record-apps" object with `bundleId` added: "bundleIds"
// becomes the sorted ids, every other key is kept.
Json withNeverRecordBundleId(const Json& value, const QString& bundleId);

// The shared preferences that read through these parsers.
namespace synced_prefs {
SyncedPreference<bool> boolPreference(const QString& key, bool defaultValue);
SyncedPreference<Json> objectPreference(const QString& key);
SyncedPreference<QString> textPreference(const QString& key, const QString& defaultValue);

const SyncedPreference<bool>& analyticsShare();          // "analytics.share", true
const SyncedPreference<Json>& timeTrackerSettings();     // "time-tracker.settings", {}
const SyncedPreference<Json>& timeTrackerRules();        // "time-tracker.rules", {}: the tracker's privacy rules
const SyncedPreference<Json>& meetingsNeverRecordApps(); // "meetings.never-record-apps", {}
const SyncedPreference<QString>& libraryLens();          // "library.lens", "wiki"
const SyncedPreference<QString>& workspaceActive();      // "workspace.active", "personal"
// Whether analytics may be sent for these synced preferences: never without
// a user; before they synced, only when "analytics.share" is held locally;
// otherwise "analytics.share" (default true).
bool sharesAnalytics(const std::optional<QString>& userId, bool synced, const Json& values);
// "terminals.default": an object or none.
std::optional<Json> terminalsDefault(const Json& values);
} // namespace synced_prefs

} // namespace tolvik
