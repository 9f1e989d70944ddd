#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

class NotificationSettingsFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The user's messaging defaults for notifications, as the backend keeps them.
struct NotificationSettings
{
    bool notificationsEnabled = true;
    bool pushEnabled = true;
    QString messageLevel = QStringLiteral("all");   // "all", "mentions", "none"
    QString previewMode = QStringLiteral("show");   // "show", "hide_content", "hide_sender", "hide_all"
    QString sound = QStringLiteral("default");      // "default" or "none"
    bool dndEnabled = false;
    bool quietHoursEnabled = false;
    std::optional<QString> quietHoursStart;         // "HH:MM"
    std::optional<QString> quietHoursEnd;
    std::optional<QString> quietHoursTz;            // an IANA zone
    bool threadReplies = true;
    QString mobilePushWhenDesktopActive = QStringLiteral("always"); // "always" or "away"
    QString emailDigest = QStringLiteral("off");    // "off" or "hourly"

    // Missing or null keys take their defaults; a value of another type throws NotificationSettingsFormatError.
    static NotificationSettings fromJson(const Json& json);
    // Every key; the quiet-hours texts only when set.
    Json toJson() const;

    bool operator==(const NotificationSettings&) const = default;
};

size_t qHash(const NotificationSettings& settings, size_t seed = 0);

} // namespace tolvik
