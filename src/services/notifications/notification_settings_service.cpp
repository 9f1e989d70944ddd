#include "services/notifications/notification_settings_service.h"

#include "core/config/app_constants.h"
#include "services/auth/hosted_auth_client.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/json/json.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {
namespace notification_settings_service_detail {

const QLoggingCategory& settingsLog()
{
    return logCategory("notifications.settings");
}

} // namespace notification_settings_service_detail

NotificationSettingsService::NotificationSettingsService(NotificationSettingsServiceOptions options)
    : _options(std::move(options))
{
}

Preferences& NotificationSettingsService::prefs() const
{
    return _options.prefs ? *_options.prefs : Preferences::instance();
}

std::optional<QString> NotificationSettingsService::userId() const
{
    try {
        const std::optional<QString> id = _options.userId ? _options.userId() : std::nullopt;
        if (id && !id->isEmpty())
            return id;
    } catch (...) {
        logCaughtFailure(notification_settings_service_detail::settingsLog(), "reading the signed-in user");
    }
    return std::nullopt;
}

std::optional<QString> NotificationSettingsService::cacheKey() const
{
    const std::optional<QString> id = userId();
    if (!id)
        return std::nullopt;
    return kCachePrefix + *id;
}

std::optional<NotificationSettings> NotificationSettingsService::getCached() const
{
    const std::optional<QString> key = cacheKey();
    if (!key)
        return std::nullopt;
    try {
        const std::optional<QString> text = prefs().getString(*key);
        if (!text)
            return std::nullopt;
        const Json json = Json::parse(text->toStdString(), nullptr, false);
        if (json.is_discarded())
            return std::nullopt;
        return NotificationSettings::fromJson(json);
    } catch (...) {
        logCaughtFailure(notification_settings_service_detail::settingsLog(), "reading the stored settings");
    }
    return std::nullopt;
}

void NotificationSettingsService::cache(const NotificationSettings& settings)
{
    const std::optional<QString> key = cacheKey();
    if (!key)
        return;
    try {
        prefs().setString(*key, QString::fromStdString(settings.toJson().dump()));
    } catch (...) {
        logCaughtFailure(notification_settings_service_detail::settingsLog(), "storing the settings");
    }
}

namespace notification_settings_service_detail {

HttpRequest settingsRequest(const NotificationSettingsServiceOptions& options, bool signedIn, QByteArray method)
{
    HttpRequest request;
    request.method = std::move(method);
    const QString base = options.backendUrl ? options.backendUrl() : AppConstants::backendUrl();
    request.url = QUrl(base + QString::fromLatin1(NotificationSettingsService::kPath));
    request.setHeader("Content-Type", "application/json");
    if (signedIn) {
        const std::optional<QString> token =
            options.accessToken ? options.accessToken() : std::nullopt;
        if (token && !token->isEmpty())
            request.bearerToken = *token;
    }
    return request;
}

} // namespace notification_settings_service_detail

QCoro::Task<NotificationSettingsFetch> NotificationSettingsService::fetchWithSource()
{
    using namespace notification_settings_service_detail;
    try {
        HttpRequest request = settingsRequest(_options, userId().has_value(), "GET");
        HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
        const HttpResponse response = co_await transport.send(std::move(request));
        if (response.isSuccess()) {
            NotificationSettingsFetch fetched;
            auto parsing = parseLargeJsonOrThrow(response.body);
            Json json = co_await std::move(parsing);
            FreeLargeJsonOnPool<Json> freeJson(json, response.body.size());
            fetched.settings = NotificationSettings::fromJson(json);
            fetched.fromServer = true;
            cache(fetched.settings);
            co_return fetched;
        }
    } catch (...) {
        logCaughtFailure(settingsLog(), "fetching the notification settings");
    }
    NotificationSettingsFetch fallback;
    if (const std::optional<NotificationSettings> stored = getCached()) {
        fallback.settings = *stored;
        fallback.fromStoredCopy = true;
    }
    co_return fallback;
}

QCoro::Task<NotificationSettings> NotificationSettingsService::fetch()
{
    const NotificationSettingsFetch fetched = co_await fetchWithSource();
    co_return fetched.settings;
}

QCoro::Task<NotificationSettings> NotificationSettingsService::update(Json patch)
{
    using namespace notification_settings_service_detail;
    HttpRequest request = settingsRequest(_options, userId().has_value(), "PUT");
    request.body = QByteArray::fromStdString(patch.dump());
    HttpTransport& transport = _options.transport ? *_options.transport : HttpTransport::instance();
    const HttpResponse response = co_await transport.send(std::move(request));
    if (!response.isSuccess()) {
        const QString text = QStringLiteral("PUT /api/v1/notifications/settings failed: ")
                             + QString::number(response.status) + QLatin1Char(' ') + QString::fromUtf8(response.body);
        throw NotificationSettingsUpdateError(text.toStdString());
    }
    auto parsing = parseLargeJsonOrThrow(response.body);
    Json json = co_await std::move(parsing);
    FreeLargeJsonOnPool<Json> freeJson(json, response.body.size());
    const NotificationSettings settings = NotificationSettings::fromJson(json);
    cache(settings);
    co_return settings;
}

} // namespace tolvik
