#pragma once

#include "app_bootstrap/startup/app_env.h"
#include "app_bootstrap/application.h"
#include "core/config/app_constants.h"
#include "core/theme/theme_controller.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/http_transport.h"
#include "support/ui/application_look_guard.h"
#include "support/wait_for_task.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace tolvik::test {

// An application start with its own settings file, leaving the environment,
// the theme and the application's font, palette and style sheet as it found them.
class ApplicationFixture : public ::testing::Test
{
protected:
    void SetUp() override { AppEnv::resetCurrentForTesting(); }
    void TearDown() override
    {
        AppEnv::resetCurrentForTesting();
        ThemeController::instance().setBrightness(Brightness::Light);
        // A start points the process at the .env's servers; later tests expect none set.
        AppConstants::setBackendUrl(QString());
        AppConstants::setStorageUrl(QString());
        HttpTransport::setTrustedHosts({});
    }

    // The settings file's path; empty when it could not be written.
    QString writeEnv(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("app.env"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(text);
        return path;
    }

    // The root view's start without a backend or keychain.
    static Application::StartOptions quietStart()
    {
        Application::StartOptions start;
        start.rootOptions.criticalStart = []() -> QCoro::Task<void> { co_return; };
        start.rootOptions.deferredStart = []() -> QCoro::Task<void> { co_return; };
        start.rootOptions.updateGate = false;
        start.rootOptions.routerSources = [] { return RouterSources{}; };
        return start;
    }

    ApplicationLookGuard look;
    QTemporaryDir dir;
};

} // namespace tolvik::test
