#include "core/config/app_constants.h"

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
