#include "app_bootstrap/startup/app_env.h"

#include "app_bootstrap/startup/env_file.h"

#include <QFile>
#include <QLoggingCategory>

#include <optional>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcAppEnv, "tolvik.app.env")

bool appEnvSwitch(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v == u"true" || v == u"1" || v == u"yes" || v == u"on";
}

std::optional<AppEnv>& appEnvSlot()
{
    static std::optional<AppEnv> slot;
    return slot;
}

} // namespace

QString AppEnv::missingCredentialsMessage()
{
    return QStringLiteral("SUPABASE_URL and SUPABASE_ANON_KEY must be set in .env. "
                          "Copy .env.example to .env and fill in your Supabase credentials.");
}

AppEnv AppEnv::fromValues(const QHash<QString, QString>& values)
{
    auto text = [&values](const char* key) { return values.value(QString::fromLatin1(key)).trimmed(); };

    AppEnv env;
    env.supabaseUrl = text("SUPABASE_URL");
    env.supabaseAnonKey = text("SUPABASE_ANON_KEY");
    if (env.supabaseUrl.isEmpty() || env.supabaseAnonKey.isEmpty())
        throw AppEnvError(missingCredentialsMessage());
    env.backendUrl = text("BACKEND_URL");
    env.cloudBackendUrl = text("CLOUD_BACKEND_URL");
    env.webBaseUrl = text("WEB_BASE_URL");
    env.chromeExtensionUrl = text("CHROME_EXTENSION_URL");
    env.geminiModel = text("GEMINI_MODEL");
    if (env.geminiModel.isEmpty())
        env.geminiModel = defaultGeminiModel();
    env.googleIosClientId = text("GOOGLE_IOS_CLIENT_ID");
    env.googleWebClientId = text("GOOGLE_WEB_CLIENT_ID");
    env.googleAuthUrl = text("GOOGLE_AUTH_URL");
    env.googleTokenUrl = text("GOOGLE_TOKEN_URL");
    env.posthogHost = text("POSTHOG_HOST");
    env.posthogApiKey = text("POSTHOG_API_KEY");
    env.chatTracesEnabled = appEnvSwitch(text("CHAT_TRACES_ENABLED"));
    env.clientEntryTracesEnabled = appEnvSwitch(text("CLIENT_ENTRY_TRACES_ENABLED"));
    env.values = values;
    return env;
}

QString AppEnv::sourcePath()
{
    const QString override = qEnvironmentVariable("TOLVIK_ENV_FILE");
    return override.isEmpty() ? QStringLiteral(":/.env") : override;
}

AppEnv AppEnv::load()
{
    const QString path = sourcePath();
    QFile file(path);
    // A named file that cannot be read is not a reason to fall back to the
    // bundled settings and talk to a different backend: it counts as a file
    // without the required values.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAppEnv).noquote() << "cannot read" << path << file.errorString();
        throw AppEnvError(missingCredentialsMessage());
    }
    QStringList problems;
    const QHash<QString, QString> values = parseEnvText(QString::fromUtf8(file.readAll()), &problems);
    for (const QString& problem : problems)
        qCWarning(lcAppEnv).noquote() << path << problem;
    return fromValues(values);
}

const AppEnv& AppEnv::current()
{
    static const AppEnv empty;
    const auto& slot = appEnvSlot();
    return slot ? *slot : empty;
}

bool AppEnv::hasCurrent()
{
    return appEnvSlot().has_value();
}

bool AppEnv::setCurrent(AppEnv env)
{
    auto& slot = appEnvSlot();
    if (slot)
        return false;
    slot = std::move(env);
    return true;
}

void AppEnv::setCurrentForTesting(AppEnv env)
{
    appEnvSlot() = std::move(env);
}

void AppEnv::resetCurrentForTesting()
{
    appEnvSlot().reset();
}

} // namespace tolvik
