#pragma once

#include <QHash>
#include <QString>

#include <exception>

namespace tolvik {

// Start-up cannot go on; message() is the text shown to the user.
class AppEnvError : public std::exception
{
public:
    explicit AppEnvError(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// The deployment's settings from the .env, read once at start.
struct AppEnv
{
    QString supabaseUrl;
    QString supabaseAnonKey;
    QString backendUrl;
    QString cloudBackendUrl;
    QString webBaseUrl;
    QString chromeExtensionUrl;
    QString geminiModel;
    QString googleIosClientId;
    QString googleWebClientId;
    QString googleAuthUrl;  // empty: Google's own sign-in page
    QString googleTokenUrl; // empty: Google's own token endpoint
    QString posthogHost;
    QString posthogApiKey;
    bool chatTracesEnabled = false;
    bool clientEntryTracesEnabled = false;
    // Every key of the file as read, for AppConstants' own rules.
    QHash<QString, QString> values;

    bool operator==(const AppEnv&) const = default;

    static QString defaultGeminiModel() { return QStringLiteral("gemini-2.5-flash"); }
    static QString missingCredentialsMessage();

    // Builds the settings from parsed .env values; throws AppEnvError when a
    // required value is missing or empty.
    static AppEnv fromValues(const QHash<QString, QString>& values);

    // Reads the file named by TOLVIK_ENV_FILE, or else the bundled ":/.env".
    // Throws AppEnvError when it cannot be read or lacks required values.
    static AppEnv load();
    static QString sourcePath();

    // The settings in force. Set once by start-up; before that, all empty.
    static const AppEnv& current();
    static bool hasCurrent();
    // Returns false (and keeps the first) when settings were already set.
    static bool setCurrent(AppEnv env);
    static void setCurrentForTesting(AppEnv env);
    static void resetCurrentForTesting();
};

} // namespace tolvik
