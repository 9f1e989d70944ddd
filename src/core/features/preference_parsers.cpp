#include "core/features/preference_parsers.h"

#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace tolvik {

QSet<QString> neverRecordBundleIds(const Json& value)
{
    QSet<QString> ids;
    const Json* list = JsonRead::field(value, "bundleIds");
    if (!list || !list->is_array())
        return ids;
    for (const QString& id : JsonRead::stringList(*list))
        ids.insert(id);
    return ids;
}

Json withNeverRecordBundleId(const Json& value, const QString& bundleId)
{
    QSet<QString> ids = neverRecordBundleIds(value);
    ids.insert(bundleId);
    QStringList sorted(ids.cbegin(), ids.cend());
    sorted.sort();
    Json list = Json::array();
    for (const QString& id : sorted)
        list.push_back(id.toStdString());
    Json next = value.is_object() ? value : Json::object();
    next["bundleIds"] = std::move(list);
    return next;
}

namespace synced_prefs {

SyncedPreference<bool> boolPreference(const QString& key, bool defaultValue)
{
    return SyncedPreference<bool>(key, defaultValue, &parseBool);
}

SyncedPreference<Json> objectPreference(const QString& key)
{
    return SyncedPreference<Json>(key, Json::object(), &parseJsonObject);
}

SyncedPreference<QString> textPreference(const QString& key, const QString& defaultValue)
{
    return SyncedPreference<QString>(key, defaultValue, &parseNonEmptyString);
}

const SyncedPreference<bool>& analyticsShare()
{
    static const SyncedPreference<bool> preference = boolPreference(QStringLiteral("analytics.share"), true);
    return preference;
}

const SyncedPreference<Json>& timeTrackerSettings()
{
    static const SyncedPreference<Json> preference = objectPreference(QStringLiteral("time-tracker.settings"));
    return preference;
}

const SyncedPreference<Json>& timeTrackerRules()
{
    static const SyncedPreference<Json> preference = objectPreference(QStringLiteral("time-tracker.rules"));
    return preference;
}

const SyncedPreference<Json>& meetingsNeverRecordApps()
{
    static const SyncedPreference<Json> preference = objectPreference(QStringLiteral("meetings.never-record-apps"));
    return preference;
}

const SyncedPreference<QString>& libraryLens()
{
    static const SyncedPreference<QString> preference = textPreference(QStringLiteral("library.lens"), QStringLiteral("wiki"));
    return preference;
}

const SyncedPreference<QString>& workspaceActive()
{
    static const SyncedPreference<QString> preference =
        textPreference(QStringLiteral("workspace.active"), QStringLiteral("personal"));
    return preference;
}

bool sharesAnalytics(const std::optional<QString>& userId, bool synced, const Json& values)
{
    if (!userId)
        return false;
    if (!synced && !(values.is_object() && values.contains("analytics.share")))
        return false;
    return analyticsShare().read(values);
}

std::optional<Json> terminalsDefault(const Json& values)
{
    const Json* value = JsonRead::field(values, "terminals.default");
    return value ? parseJsonObject(*value) : std::nullopt;
}

} // namespace synced_prefs

} // namespace tolvik
