#include "core/config/app_constants.h"
#include "core/theme/apple_spacing.h"

#include <QUrl>

#include <cmath>

#include <gtest/gtest.h>

namespace tolvik {

TEST(AppConstants, BackendUrlFallsBackToTheDevelopmentAddressAndDropsTrailingSlashes)
{
    AppConstants::setBackendUrl(QString());
    EXPECT_EQ(AppConstants::backendUrl(), AppConstants::defaultBackendUrl());
    AppConstants::setBackendUrl(QStringLiteral(" https://api.example.com/ "));
    EXPECT_EQ(AppConstants::backendUrl() + QStringLiteral("/api/v1/users/me"),
              QStringLiteral("https://api.example.com/api/v1/users/me"));
    AppConstants::setBackendUrl(QStringLiteral("   "));
    EXPECT_EQ(AppConstants::backendUrl(), AppConstants::defaultBackendUrl());
}

} // namespace tolvik

namespace tolvik {
namespace {

struct AppConstantsEnvScope
{
    explicit AppConstantsEnvScope(QHash<QString, QString> values) { AppConstants::loadEnvironment(std::move(values)); }
    ~AppConstantsEnvScope() { AppConstants::unloadEnvironmentForTesting(); }
};

} // namespace

TEST(AppConstants, EnvironmentValuesBeforeLoadingAreAnError)
{
    AppConstants::unloadEnvironmentForTesting();
    EXPECT_THROW(AppConstants::supabaseUrl(), EnvNotInitializedError);
    EXPECT_THROW(AppConstants::webBaseUrl(), EnvNotInitializedError);
    EXPECT_THROW(AppConstants::posthogApiKey(), EnvNotInitializedError);
    EXPECT_EQ(AppConstants::chromeExtensionUrl(), std::nullopt);
}

TEST(AppConstants, TrimmingAndFallbacks)
{
    {
        AppConstantsEnvScope env({{QStringLiteral("WEB_BASE_URL"), QStringLiteral("  https://web.example//  ")},
                                  {QStringLiteral("GEMINI_MODEL"), QStringLiteral("  ")},
                                  {QStringLiteral("GOOGLE_WEB_CLIENT_ID"), QStringLiteral("   ")},
                                  {QStringLiteral("GOOGLE_IOS_CLIENT_ID"), QStringLiteral(" ios ")},
                                  {QStringLiteral("CHROME_EXTENSION_URL"), QStringLiteral(" ")},
                                  {QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral("anon")}});
        EXPECT_EQ(AppConstants::webBaseUrl(), QStringLiteral("https://web.example"));
        EXPECT_EQ(AppConstants::geminiModel(), QString());
        EXPECT_EQ(AppConstants::googleWebClientId(), std::nullopt);
        EXPECT_EQ(AppConstants::googleIosClientId(), QStringLiteral("ios"));
        EXPECT_EQ(AppConstants::chromeExtensionUrl(), std::nullopt);
        EXPECT_EQ(AppConstants::supabaseAnonKey(), QStringLiteral("anon"));
        EXPECT_EQ(AppConstants::supabaseUrl(), AppConstants::defaultSupabaseUrl());
        EXPECT_EQ(AppConstants::posthogHost(), AppConstants::defaultPosthogHost());
        EXPECT_EQ(AppConstants::posthogApiKey(), std::nullopt);
    }
    {
        AppConstantsEnvScope env({{QStringLiteral("WEB_BASE_URL"), QStringLiteral("/")}});
        EXPECT_EQ(AppConstants::webBaseUrl(), AppConstants::defaultWebBaseUrl());
        EXPECT_EQ(AppConstants::geminiModel(), QStringLiteral("gemini-2.5-flash"));
    }
}

TEST(AppConstants, BuiltInBackendIsLoopback)
{
    AppConstants::setBackendUrl(QString());
    {
        AppConstantsEnvScope env({});
        const QUrl url(AppConstants::backendUrl());
        EXPECT_TRUE(url.host() == u"127.0.0.1" || url.host() == u"localhost") << url.toString().toStdString();
    }
    AppConstantsEnvScope env({{QStringLiteral("BACKEND_URL"), QStringLiteral("https://api.example.com/")}});
    EXPECT_EQ(AppConstants::backendUrl(), QStringLiteral("https://api.example.com"));
}

TEST(AppConstants, LayoutValues)
{
    EXPECT_EQ(AppConstants::contentSidebarWidthFor(1279.9), 280);
    EXPECT_EQ(AppConstants::contentSidebarWidthFor(1280), 320);
    EXPECT_EQ(AppConstants::contentSidebarWidthFor(1535.9), 320);
    EXPECT_EQ(AppConstants::contentSidebarWidthFor(1536), 360);
    EXPECT_EQ(AppConstants::contentSidebarWidthFor(std::nan("")), 280);
    EXPECT_DOUBLE_EQ(AppConstants::radiusS(), AppleSpacing::componentBorderRadius() / 2);
    EXPECT_DOUBLE_EQ(AppConstants::radiusXL(), AppleSpacing::cardBorderRadius() * 1.33);
}

} // namespace tolvik
