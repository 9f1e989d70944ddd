#pragma once

#include "utils/json/json.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// Readers of stored synced-preference values. Each answers none for a value
// of the wrong shape, so the preference falls back to its default.
std::optional<bool> parseBool(const Json& value);
// JSON object keys are always text, so any object is taken as it is.
std::optional<Json> parseJsonObject(const Json& value);
// An empty text is none.
std::optional<QString> parseNonEmptyString(const Json& value);
// The texts of "bundleIds" in the "meetings.never-record-apps" object;
// other items are skipped.
QSet<QString> neverRecordBundleIds(const Json& value);

// A synced preference declared by key, default and parser.
template <typename T>
struct SyncedPreference
{
    QString key;
    T defaultValue;
    std::function<std::optional<T>(const Json&)> parser;

    // The parsed value of the key in `values`, or the default when it is
    // absent, unparsable or the parser fails.
    T read(const Json& values) const
    {
        try {
            if (values.is_object()) {
                const auto found = values.find(key.toStdString());
                if (found != values.end()) {
                    if (std::optional<T> parsed = parser(*found))
                        return std::move(*parsed);
                }
            }
        } catch (...) {
        }
        return defaultValue;
    }
};

// The shared preferences that read through these parsers.
namespace synced_prefs {
SyncedPreference<bool> boolPreference(const QString& key, bool defaultValue);
SyncedPreference<Json> objectPreference(const QString& key);
SyncedPreference<QString> textPreference(const QString& key, const QString& defaultValue);

const SyncedPreference<bool>& analyticsShare();          // "analytics.share", true
const SyncedPreference<Json>& timeTrackerSettings();     // "time-tracker.settings", {}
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
