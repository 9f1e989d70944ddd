#pragma once

#include "services/auth/google_sign_in_platform.h"
#include "utils/async/shared_result.h"

#include <nlohmann/json_fwd.hpp>

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

class SecureStore;
using Json = nlohmann::ordered_json;

// A failure whose message is meant for the user.
class GoogleConnectException : public std::runtime_error
{
public:
    explicit GoogleConnectException(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }
    const QString& message() const { return _message; }

private:
    QString _message;
};

struct GoogleConnectionItem
{
    QString googleEmail;
    bool gmailEnabled = true;
    bool calendarEnabled = true;
    bool driveEnabled = false;
    bool isPrimary = false;
    std::optional<QString> teamId;

    // Throws JsonFormatError on a mistyped value.
    static GoogleConnectionItem fromJson(const Json& value);
};

// What GET "/api/v1/google/connection" says: Gmail's flag and the accounts.
struct GoogleConnectionState
{
    bool gmailConnected = false;
    std::vector<GoogleConnectionItem> connections;

    bool operator==(const GoogleConnectionState& other) const;
};

// The answer of a switch of single apps.
struct GoogleAppsChange
{
    bool gmailEnabled = false;
    bool calendarEnabled = false;
    bool driveEnabled = false;
    std::optional<QString> teamId;
    QStringList needsConsent;

    static GoogleAppsChange fromJson(const Json& value);
};

// Connects the user's Google accounts to the backend, which exchanges the
// one-time server code itself. The Google step runs on the platform's sign-in.
class GoogleAuthService
{
public:
    static constexpr const char* kAccessTokenKey = "google_access_token";
    static constexpr const char* kExpiryKey = "google_token_expiry";

    struct Config
    {
        std::function<QString()> webClientId; // "GOOGLE_WEB_CLIENT_ID"
        std::function<QString()> iosClientId; // "GOOGLE_IOS_CLIENT_ID"
        // The hosted session's access token; none when signed out.
        std::function<std::optional<QString>()> accessToken;
        // The backend's base address; empty: AppConstants::backendUrl().
        std::function<QString()> backendUrl;
    };

    // Null platform: UnavailableGoogleSignIn; null store: the process keychain.
    GoogleAuthService(Config config, std::shared_ptr<GoogleSignInPlatform> platform = nullptr,
                      SecureStore* store = nullptr);
    ~GoogleAuthService();

    static GoogleAuthService& instance();
    // Start-up hands over the client ids from the .env file.
    static void setProcessClientIds(QString webClientId, QString iosClientId);

    // True when connected, false when the user cancelled the Google step.
    [[nodiscard]] QCoro::Task<bool> connect(QStringList apps, std::optional<QString> teamId,
                                            std::optional<QString> account = std::nullopt);
    [[nodiscard]] QCoro::Task<void> disconnect(std::optional<QString> googleEmail = std::nullopt);
    [[nodiscard]] QCoro::Task<GoogleAppsChange> setApps(QString googleEmail, std::optional<bool> gmail = std::nullopt,
                                                        std::optional<bool> calendar = std::nullopt,
                                                        std::optional<bool> drive = std::nullopt);

    // The user's Google connections; nothing connected when signed out.
    // Throws GoogleConnectException when the backend cannot be read.
    [[nodiscard]] QCoro::Task<GoogleConnectionState> connectionState();

    static QStringList scopesFor(const QStringList& apps, const QSet<QString>& keep = {});
    static QSet<QString> keepFor(const std::vector<GoogleConnectionItem>& connections, const QString& email);

private:
    [[nodiscard]] QCoro::Task<std::vector<GoogleConnectionItem>> connectedAccounts(QString token);
    [[nodiscard]] QCoro::Task<void> ensureInitialized();
    [[nodiscard]] QCoro::Task<void> initializeOnce();
    [[nodiscard]] QCoro::Task<std::optional<QString>> refreshTokenViaBackend();
    QString backendUrl() const;

    Config _config;
    std::shared_ptr<GoogleSignInPlatform> _platform;
    SecureStore* _store;
    bool _initialized = false;
    SharedResult<void> _initializing;
};

} // namespace tolvik
