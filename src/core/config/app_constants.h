#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tolvik {

// A deployment value was read before start-up loaded the .env.
class EnvNotInitializedError : public std::exception
{
public:
    const char* what() const noexcept override { return "The environment (.env) has not been loaded yet"; }
};

// The deployment's endpoints and keys, read from the loaded .env at call time
// (nothing is cached), with the fallbacks for missing keys; plus a few layout
// constants several views share.
class AppConstants
{
public:
    AppConstants() = delete;

    // Start-up hands over the parsed .env; tests load their own values.
    static void loadEnvironment(QHash<QString, QString> values);
    static bool isEnvironmentLoaded();
    // One key of the loaded .env as written; nothing when it is missing or
    // before the .env is loaded (never an error).
    static std::optional<QString> environmentValue(const QString& key);
    static void unloadEnvironmentForTesting();

    // The backend's base address, without a trailing "/": API paths such as
    // "/api/v1/users/me" are appended to it directly. An address set with
    // setBackendUrl wins over "BACKEND_URL"; the loopback development address
    // when neither says anything.
    static QString backendUrl();
    static void setBackendUrl(const QString& url);
    static QString defaultBackendUrl() { return QStringLiteral("http://127.0.0.1:8787"); }

    // The storage address media URLs are built on, as start-up set it; empty
    // when none is (public media URLs are then left as stored paths).
    // "CLOUD_BACKEND_URL" trimmed, without a trailing "/"; none when blank or
    // missing. Throws EnvNotInitializedError before the .env is loaded.
    static std::optional<QString> cloudBackendUrl();

    static QString storageUrl();
    static void setStorageUrl(const QString& url);
    // These throw EnvNotInitializedError before the .env is loaded.
    static QString supabaseAnonKey();
    static QString supabaseUrl();
    static QString geminiModel();
    static QString webBaseUrl();
    static std::optional<QString> googleIosClientId();
    static std::optional<QString> googleWebClientId();
    static QString posthogHost();
    static std::optional<QString> posthogApiKey();
    // Nothing (never an error) before the .env is loaded.
    static std::optional<QString> chromeExtensionUrl();

    static QString defaultSupabaseUrl() { return QStringLiteral("https://auth.tolvik.app"); }
    static QString defaultWebBaseUrl() { return QStringLiteral("https://tolvik.app"); }
    static QString defaultPosthogHost() { return QStringLiteral("https://eu.i.posthog.com"); }
    static QString defaultGeminiModel() { return QStringLiteral("gemini-2.5-flash"); }
    // The product's web domains; links on them (bare, "www.", "app.") lead into the app.
    static QStringList productWebDomains();

    static double radiusS();
    static double radiusXL();
    // Default width of the primary sidebar for a window width in points.
    static double contentSidebarWidthFor(double windowWidth);
};

} // namespace tolvik
