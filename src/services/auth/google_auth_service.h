#pragma once

#include "platform/google_sign_in_platform.h"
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

// One connected Google account with its app switches.
struct GoogleConnectionItem
{
    QString googleEmail;
    bool gmailEnabled = true;
    bool calendarEnabled = true;
    bool driveEnabled = false;
    bool isPrimary = false;
    std::optional<QString> teamId; // none: the personal space
    std::optional<QString> connectedAt; // as received

    // Throws JsonFormatError on a mistyped value or a value that is no object.
    static GoogleConnectionItem fromJson(const Json& value);
    // All seven keys, none as null.
    Json toJson() const;
    // The workspace changes only with setTeam, so none can be set on purpose.
    GoogleConnectionItem copyWith(std::optional<bool> gmail = std::nullopt, std::optional<bool> calendar = std::nullopt,
                                  std::optional<bool> drive = std::nullopt, bool setTeam = false,
                                  std::optional<QString> team = std::nullopt) const;
    // A copy with the named app ("gmail", "calendar", "drive") switched off.
    GoogleConnectionItem withApp(const QString& app) const;
    bool operator==(const GoogleConnectionItem&) const = default;
};

// What GET "/api/v1/google/connection" says. The empty state (nothing
// connected) is also what a signed-out user gets; `error` is set only when
// the read failed.
struct GoogleConnectionState
{
    bool gmailConnected = false;
    std::vector<GoogleConnectionItem> connections;
    bool calendarConnected = false;
    std::optional<QString> googleEmail;
    std::optional<QString> connectedAt;
    std::optional<QString> error;

    // Throws JsonFormatError on a mistyped member or an account that is no object.
    static GoogleConnectionState fromJson(const Json& value);
    static GoogleConnectionState failed(QString error);
    bool operator==(const GoogleConnectionState&) const = default;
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

    // Start-up hands over the client ids from the .env file.
    static void setProcessClientIds(QString webClientId, QString iosClientId);
    // Start-up installs the desktop's sign-in before any account's service is made.
    static void setProcessSignIn(std::shared_ptr<GoogleSignInPlatform> platform);
    // An account's service: the process's client ids and Google sign-in, that account's token.
    static std::unique_ptr<GoogleAuthService> forAccount(std::function<std::optional<QString>()> accessToken);

    // True when connected, false when the user cancelled the Google step.
    [[nodiscard]] QCoro::Task<bool> connect(QStringList apps, std::optional<QString> teamId,
                                            std::optional<QString> account = std::nullopt);
    // A refusal or an unreachable backend reaches the caller and keeps the
    // local Google tokens; they are cleared only once the backend let go.
    [[nodiscard]] QCoro::Task<void> disconnect(std::optional<QString> googleEmail = std::nullopt);
    [[nodiscard]] QCoro::Task<GoogleAppsChange> setApps(QString googleEmail, std::optional<bool> gmail = std::nullopt,
                                                        std::optional<bool> calendar = std::nullopt,
                                                        std::optional<bool> drive = std::nullopt);

    // The user's Google connections; nothing connected when signed out and
    // nothing sent. Never throws: a failed read is the empty state with `error`.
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
