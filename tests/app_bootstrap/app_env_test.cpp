#include "app_bootstrap/startup/app_env.h"

#include "app_bootstrap/env_file_variable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

using test::EnvFileVariable;

QHash<QString, QString> appEnvTestValues()
{
    return {
        {QStringLiteral("SUPABASE_URL"), QStringLiteral("https://s.example")},
        {QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral("anon-key")},
    };
}

QString appEnvTestMessage(const QHash<QString, QString>& values)
{
    try {
        AppEnv::fromValues(values);
    } catch (const AppEnvError& error) {
        return error.message();
    }
    return QString();
}

TEST(AppEnv, BothCredentialsAreRequired)
{
    const QString message = QStringLiteral(
        "SUPABASE_URL and SUPABASE_ANON_KEY must be set in .env. Copy .env.example to .env and fill in your Supabase credentials.");
    EXPECT_EQ(AppEnv::missingCredentialsMessage(), message);

    for (const char* key : {"SUPABASE_URL", "SUPABASE_ANON_KEY"}) {
        for (const QString& bad : {QString(), QStringLiteral(""), QStringLiteral("   ")}) {
            QHash<QString, QString> values = appEnvTestValues();
            if (bad.isNull())
                values.remove(QString::fromLatin1(key));
            else
                values.insert(QString::fromLatin1(key), bad);
            EXPECT_EQ(appEnvTestMessage(values), message) << key << " = '" << bad.toStdString() << "'";
        }
    }
    EXPECT_TRUE(appEnvTestMessage(appEnvTestValues()).isNull());
}

TEST(AppEnv, MapsEveryKeyAndDefaultsTheModel)
{
    QHash<QString, QString> values = appEnvTestValues();
    values.insert(QStringLiteral("BACKEND_URL"), QStringLiteral("https://api.example"));
    values.insert(QStringLiteral("CLOUD_BACKEND_URL"), QStringLiteral("https://cloud.example"));
    values.insert(QStringLiteral("WEB_BASE_URL"), QStringLiteral("https://web.example"));
    values.insert(QStringLiteral("CHROME_EXTENSION_URL"), QStringLiteral("https://ext.example"));
    values.insert(QStringLiteral("GEMINI_MODEL"), QStringLiteral("gemini-x"));
    values.insert(QStringLiteral("GOOGLE_IOS_CLIENT_ID"), QStringLiteral("ios-id"));
    values.insert(QStringLiteral("GOOGLE_WEB_CLIENT_ID"), QStringLiteral("web-id"));
    values.insert(QStringLiteral("POSTHOG_HOST"), QStringLiteral("https://ph.example"));
    values.insert(QStringLiteral("POSTHOG_API_KEY"), QStringLiteral("ph-key"));
    values.insert(QStringLiteral("CHAT_TRACES_ENABLED"), QStringLiteral("true"));
    values.insert(QStringLiteral("CLIENT_ENTRY_TRACES_ENABLED"), QStringLiteral("1"));

    const AppEnv env = AppEnv::fromValues(values);
    EXPECT_EQ(env.supabaseUrl, QStringLiteral("https://s.example"));
    EXPECT_EQ(env.supabaseAnonKey, QStringLiteral("anon-key"));
    EXPECT_EQ(env.backendUrl, QStringLiteral("https://api.example"));
    EXPECT_EQ(env.cloudBackendUrl, QStringLiteral("https://cloud.example"));
    EXPECT_EQ(env.webBaseUrl, QStringLiteral("https://web.example"));
    EXPECT_EQ(env.chromeExtensionUrl, QStringLiteral("https://ext.example"));
    EXPECT_EQ(env.geminiModel, QStringLiteral("gemini-x"));
    EXPECT_EQ(env.googleIosClientId, QStringLiteral("ios-id"));
    EXPECT_EQ(env.googleWebClientId, QStringLiteral("web-id"));
    EXPECT_EQ(env.posthogHost, QStringLiteral("https://ph.example"));
    EXPECT_EQ(env.posthogApiKey, QStringLiteral("ph-key"));
    EXPECT_TRUE(env.chatTracesEnabled);
    EXPECT_TRUE(env.clientEntryTracesEnabled);

    const AppEnv minimal = AppEnv::fromValues(appEnvTestValues());
    EXPECT_EQ(minimal.geminiModel, QStringLiteral("gemini-2.5-flash"));
    EXPECT_TRUE(minimal.backendUrl.isEmpty());
    EXPECT_FALSE(minimal.chatTracesEnabled);

    values.insert(QStringLiteral("GEMINI_MODEL"), QStringLiteral(""));
    EXPECT_EQ(AppEnv::fromValues(values).geminiModel, QStringLiteral("gemini-2.5-flash"));
}

TEST(AppEnv, SwitchesAcceptTheUsualSpellings)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral("true"), true}, {QStringLiteral("TRUE"), true}, {QStringLiteral("1"), true},
        {QStringLiteral("yes"), true},  {QStringLiteral("On"), true},   {QStringLiteral("false"), false},
        {QStringLiteral("0"), false},   {QStringLiteral(""), false},    {QStringLiteral("enabled?"), false},
    };
    for (const auto& [text, expected] : cases) {
        QHash<QString, QString> values = appEnvTestValues();
        values.insert(QStringLiteral("CHAT_TRACES_ENABLED"), text);
        EXPECT_EQ(AppEnv::fromValues(values).chatTracesEnabled, expected) << text.toStdString();
    }
}

TEST(AppEnv, LoadsTheFileNamedInTheEnvironment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.env"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# test\nexport SUPABASE_URL=\"http://127.0.0.1:9\"\nSUPABASE_ANON_KEY=k\nCHAT_TRACES_ENABLED=true\n");
    file.close();

    EnvFileVariable variable(path);
    EXPECT_EQ(AppEnv::sourcePath(), path);
    const AppEnv env = AppEnv::load();
    EXPECT_EQ(env.supabaseUrl, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(env.supabaseAnonKey, QStringLiteral("k"));
    EXPECT_TRUE(env.chatTracesEnabled);
}

TEST(AppEnv, AMissingNamedFileCountsAsMissingCredentialsInsteadOfFallingBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.env"));
    EnvFileVariable variable(path);
    try {
        AppEnv::load();
        FAIL() << "load() accepted a missing file";
    } catch (const AppEnvError& error) {
        EXPECT_EQ(error.message(), AppEnv::missingCredentialsMessage());
    }
}

TEST(AppEnv, WithoutAnOverrideTheBundledFileIsRead)
{
    EnvFileVariable variable{QString()};
    EXPECT_EQ(AppEnv::sourcePath(), QStringLiteral(":/.env"));
    QFile bundled(QStringLiteral(":/.env"));
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bundled.readAll().contains("SUPABASE_URL"));
}

TEST(AppEnv, TheFirstSettingsStay)
{
    AppEnv::resetCurrentForTesting();
    EXPECT_FALSE(AppEnv::hasCurrent());
    EXPECT_TRUE(AppEnv::current().supabaseUrl.isEmpty());

    AppEnv first = AppEnv::fromValues(appEnvTestValues());
    AppEnv second = first;
    second.supabaseUrl = QStringLiteral("https://other.example");
    EXPECT_TRUE(AppEnv::setCurrent(first));
    EXPECT_FALSE(AppEnv::setCurrent(second));
    EXPECT_EQ(AppEnv::current(), first);
    AppEnv::resetCurrentForTesting();
}

} // namespace
} // namespace tolvik
