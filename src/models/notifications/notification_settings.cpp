#include "models/notifications/notification_settings.h"

#include "utils/json/json.h"

#include <QHashFunctions>

namespace tolvik {
namespace notification_settings_detail {

const Json* settingsField(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

bool settingsBool(const Json& json, const char* key, bool fallback)
{
    const Json* value = settingsField(json, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        throw NotificationSettingsFormatError(std::string(key) + " is not a bool");
    return value->get<bool>();
}

QString settingsText(const Json& json, const char* key, const QString& fallback)
{
    const Json* value = settingsField(json, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        throw NotificationSettingsFormatError(std::string(key) + " is not a text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> settingsOptionalText(const Json& json, const char* key)
{
    if (!settingsField(json, key))
        return std::nullopt;
    return settingsText(json, key, {});
}

} // namespace notification_settings_detail

NotificationSettings NotificationSettings::fromJson(const Json& json)
{
    using namespace notification_settings_detail;
    if (!json.is_object())
        throw NotificationSettingsFormatError("notification settings are not an object");
    NotificationSettings s;
    s.notificationsEnabled = settingsBool(json, "notifications_enabled", s.notificationsEnabled);
    s.pushEnabled = settingsBool(json, "push_enabled", s.pushEnabled);
    s.messageLevel = settingsText(json, "message_level", s.messageLevel);
    s.previewMode = settingsText(json, "preview_mode", s.previewMode);
    s.sound = settingsText(json, "sound", s.sound);
    s.dndEnabled = settingsBool(json, "dnd_enabled", s.dndEnabled);
    s.quietHoursEnabled = settingsBool(json, "quiet_hours_enabled", s.quietHoursEnabled);
    s.quietHoursStart = settingsOptionalText(json, "quiet_hours_start");
    s.quietHoursEnd = settingsOptionalText(json, "quiet_hours_end");
    s.quietHoursTz = settingsOptionalText(json, "quiet_hours_tz");
    s.threadReplies = settingsBool(json, "thread_replies", s.threadReplies);
    s.mobilePushWhenDesktopActive = settingsText(json, "mobile_push_when_desktop_active", s.mobilePushWhenDesktopActive);
    s.emailDigest = settingsText(json, "email_digest", s.emailDigest);
    return s;
}

Json NotificationSettings::toJson() const
{
    Json json = Json::object();
    json["notifications_enabled"] = notificationsEnabled;
    json["push_enabled"] = pushEnabled;
    json["message_level"] = messageLevel.toStdString();
    json["preview_mode"] = previewMode.toStdString();
    json["sound"] = sound.toStdString();
    json["dnd_enabled"] = dndEnabled;
    json["quiet_hours_enabled"] = quietHoursEnabled;
    if (quietHoursStart)
        json["quiet_hours_start"] = quietHoursStart->toStdString();
    if (quietHoursEnd)
        json["quiet_hours_end"] = quietHoursEnd->toStdString();
    if (quietHoursTz)
        json["quiet_hours_tz"] = quietHoursTz->toStdString();
    json["thread_replies"] = threadReplies;
    json["mobile_push_when_desktop_active"] = mobilePushWhenDesktopActive.toStdString();
    json["email_digest"] = emailDigest.toStdString();
    return json;
}

size_t qHash(const NotificationSettings& s, size_t seed)
{
    return qHashMulti(seed, s.notificationsEnabled, s.pushEnabled, s.messageLevel, s.previewMode, s.sound,
                      s.dndEnabled, s.quietHoursEnabled, s.quietHoursStart.value_or(QString()),
                      s.quietHoursEnd.value_or(QString()), s.quietHoursTz.value_or(QString()), s.threadReplies,
                      s.mobilePushWhenDesktopActive, s.emailDigest);
}

} // namespace tolvik
