#include "core/config/app_constants.h"

#include "core/theme/apple_spacing.h"

#include <QReadWriteLock>

#include <cmath>

namespace tolvik {
namespace app_constants_detail {

struct AppConstantsValues
{
    QReadWriteLock lock;
    QString backendUrl;
    QString storageUrl;
    std::optional<QHash<QString, QString>> env;
};

AppConstantsValues& appConstantsValues()
{
    static AppConstantsValues values;
    return values;
}

// The raw value of a key; throws before the .env is loaded.
std::optional<QString> appConstantsRaw(const char* key)
{
    auto& values = appConstantsValues();
    QReadLocker lock(&values.lock);
    if (!values.env)
        throw EnvNotInitializedError();
    const auto it = values.env->constFind(QString::fromLatin1(key));
    if (it == values.env->constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> appConstantsTrimmedOrNone(const char* key)
{
    const auto raw = appConstantsRaw(key);
    if (!raw || raw->trimmed().isEmpty())
        return std::nullopt;
    return raw->trimmed();
}

QString appConstantsWithoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace app_constants_detail

namespace acd = app_constants_detail;

void AppConstants::loadEnvironment(QHash<QString, QString> values)
{
    auto& v = acd::appConstantsValues();
    QWriteLocker lock(&v.lock);
    v.env = std::move(values);
}

bool AppConstants::isEnvironmentLoaded()
{
    auto& v = acd::appConstantsValues();
    QReadLocker lock(&v.lock);
    return v.env.has_value();
}

std::optional<QString> AppConstants::environmentValue(const QString& key)
{
    auto& v = acd::appConstantsValues();
    QReadLocker lock(&v.lock);
    if (!v.env)
        return std::nullopt;
    const auto it = v.env->constFind(key);
    if (it == v.env->constEnd())
        return std::nullopt;
    return *it;
}

void AppConstants::unloadEnvironmentForTesting()
{
    auto& v = acd::appConstantsValues();
    QWriteLocker lock(&v.lock);
    v.env.reset();
}

QString AppConstants::backendUrl()
{
    auto& values = acd::appConstantsValues();
    QReadLocker lock(&values.lock);
    if (!values.backendUrl.isEmpty())
        return values.backendUrl;
    // Services run before and without a loaded .env in tests and tools; they
    // get the loopback stand-in, never an address on the local network.
    if (values.env) {
        const QString fromEnv = acd::appConstantsWithoutTrailingSlashes(values.env->value(QStringLiteral("BACKEND_URL")).trimmed());
        if (!fromEnv.isEmpty())
            return fromEnv;
    }
    return defaultBackendUrl();
}

void AppConstants::setBackendUrl(const QString& url)
{
    // Paths begin with "/", so a trailing one would double it.
    const QString trimmed = acd::appConstantsWithoutTrailingSlashes(url.trimmed());
    auto& values = acd::appConstantsValues();
    QWriteLocker lock(&values.lock);
    values.backendUrl = trimmed;
}

std::optional<QString> AppConstants::cloudBackendUrl()
{
    const auto value = acd::appConstantsTrimmedOrNone("CLOUD_BACKEND_URL");
    if (!value)
        return std::nullopt;
    return acd::appConstantsWithoutTrailingSlashes(*value);
}

QString AppConstants::storageUrl()
{
    auto& values = app_constants_detail::appConstantsValues();
    QReadLocker lock(&values.lock);
    return values.storageUrl;
}

void AppConstants::setStorageUrl(const QString& url)
{
    auto& values = app_constants_detail::appConstantsValues();
    QWriteLocker lock(&values.lock);
    values.storageUrl = url.trimmed();
}

QString AppConstants::supabaseAnonKey()
{
    return acd::appConstantsRaw("SUPABASE_ANON_KEY").value_or(QString());
}

QString AppConstants::supabaseUrl()
{
    return acd::appConstantsRaw("SUPABASE_URL").value_or(defaultSupabaseUrl());
}

std::optional<QString> AppConstants::chromeExtensionUrl()
{
    if (!isEnvironmentLoaded())
        return std::nullopt;
    return acd::appConstantsTrimmedOrNone("CHROME_EXTENSION_URL");
}

QString AppConstants::geminiModel()
{
    const auto raw = acd::appConstantsRaw("GEMINI_MODEL");
    return raw ? raw->trimmed() : defaultGeminiModel();
}

QString AppConstants::webBaseUrl()
{
    const auto raw = acd::appConstantsRaw("WEB_BASE_URL");
    const QString value = raw ? acd::appConstantsWithoutTrailingSlashes(raw->trimmed()) : QString();
    return value.isEmpty() ? defaultWebBaseUrl() : value;
}

std::optional<QString> AppConstants::googleIosClientId()
{
    return acd::appConstantsTrimmedOrNone("GOOGLE_IOS_CLIENT_ID");
}

std::optional<QString> AppConstants::googleWebClientId()
{
    return acd::appConstantsTrimmedOrNone("GOOGLE_WEB_CLIENT_ID");
}

QString AppConstants::posthogHost()
{
    const auto raw = acd::appConstantsRaw("POSTHOG_HOST");
    return raw ? raw->trimmed() : defaultPosthogHost();
}

std::optional<QString> AppConstants::posthogApiKey()
{
    const auto raw = acd::appConstantsRaw("POSTHOG_API_KEY");
    if (!raw)
        return std::nullopt;
    return raw->trimmed();
}

QStringList AppConstants::productWebDomains()
{
    return {QStringLiteral("tolvik.app"), QStringLiteral("tolvik.com"), QStringLiteral("tolvik.io")};
}

double AppConstants::radiusS()
{
    return AppleSpacing::componentBorderRadius() / 2.0;
}

double AppConstants::radiusXL()
{
    return AppleSpacing::cardBorderRadius() * 1.33;
}

double AppConstants::contentSidebarWidthFor(double windowWidth)
{
    if (std::isnan(windowWidth))
        return 280;
    if (windowWidth >= 1536)
        return 360;
    if (windowWidth >= 1280)
        return 320;
    return 280;
}

} // namespace tolvik
