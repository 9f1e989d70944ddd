#pragma once

#include "models/notifications/notification_settings.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class HttpTransport;
class Preferences;

struct NotificationSettingsServiceOptions
{
    Preferences* prefs = nullptr;       // none: Preferences::instance()
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    // None: AppConstants::backendUrl().
    std::function<QString()> backendUrl;
    // The account's user and token; none: nobody (nothing is sent or cached).
    std::function<std::optional<QString>()> userId;
    std::function<std::optional<QString>()> accessToken;
};

// A refused update: "PUT /api/v1/notifications/settings failed: <status> <body>".
class NotificationSettingsUpdateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a fetch found: the backend's settings, else the stored copy, else the
// defaults with `failed` set, so nobody takes the defaults for the user's own.
struct NotificationSettingsFetch
{
    NotificationSettings settings;
    bool fromServer = false;
    bool fromStoredCopy = false;
    bool failed() const { return !fromServer && !fromStoredCopy; }
};

// The client of "/api/v1/notifications/settings" with a per-user copy under
// "notif_settings_<uid>" that the alert presenter reads for its sound. One per account
// (AccountNotifications), so an answer is stored under the user it was asked for.
class NotificationSettingsService
{
public:
    static inline const QString kCachePrefix = QStringLiteral("notif_settings_");
    static constexpr const char* kPath = "/api/v1/notifications/settings";

    explicit NotificationSettingsService(NotificationSettingsServiceOptions options = {});

    // Never fails: the backend's settings, else the stored copy, else the defaults.
    [[nodiscard]] QCoro::Task<NotificationSettings> fetch();
    [[nodiscard]] QCoro::Task<NotificationSettingsFetch> fetchWithSource();
    // Sends only the patch; answers the backend's full settings.
    [[nodiscard]] QCoro::Task<NotificationSettings> update(Json patch);
    // The signed-in user's stored copy; none signed out, unstored or unreadable.
    std::optional<NotificationSettings> getCached() const;
    std::optional<QString> userId() const;

private:
    void cache(const NotificationSettings& settings);
    std::optional<QString> cacheKey() const;
    Preferences& prefs() const;
    NotificationSettingsServiceOptions _options;
};

} // namespace tolvik
