#include "services/client_update/client_status.h"
#include "services/client_update/update_opener.h"

#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tolvik {

namespace {

struct ClientUpdateOpenerProbe
{
    bool updaterWorks = false;
    bool opens = true;
    QList<QUrl> opened;

    UpdateOpeners openers()
    {
        UpdateOpeners result;
        result.checkForUpdates = [this]() -> QCoro::Task<void> {
            if (!updaterWorks)
                throw std::runtime_error("no updater");
            co_return;
        };
        result.openExternal = [this](const QUrl& url) {
            opened.append(url);
            return opens;
        };
        return result;
    }
};

TEST(ClientUpdateOpener, UpdaterFirstThenOnlyAllowedAddresses)
{
    ClientUpdateOpenerProbe probe;
    probe.updaterWorks = true;
    EXPECT_TRUE(test::waitForTask(openUpdate(QStringLiteral("https://example.com/x"), probe.openers())));
    EXPECT_TRUE(probe.opened.isEmpty());

    probe.updaterWorks = false;
    // An arbitrary web address is never opened.
    EXPECT_FALSE(test::waitForTask(openUpdate(QStringLiteral("https://example.com/x"), probe.openers())));
    EXPECT_FALSE(test::waitForTask(openUpdate(QStringLiteral("https://apps.apple.com.evil.example/"), probe.openers())));
    EXPECT_FALSE(test::waitForTask(openUpdate(std::nullopt, probe.openers())));
    EXPECT_TRUE(probe.opened.isEmpty());

    EXPECT_TRUE(test::waitForTask(openUpdate(QStringLiteral("https://apps.apple.com/app/x"), probe.openers())));
    ASSERT_EQ(probe.opened.size(), 1);
    EXPECT_EQ(probe.opened[0], QUrl(QStringLiteral("https://apps.apple.com/app/x")));

    probe.opens = false;
    EXPECT_FALSE(test::waitForTask(openUpdate(QStringLiteral("market://details?id=x"), probe.openers())));
}

TEST(ClientUpdateStatus, ReadsTheStandInAndRefusesOtherStatuses)
{
    test::DevBackendFixture backend;
    backend->setMinBuild(42);
    const ClientFloor floor = test::waitForTask(fetchClientStatus(backend.baseUrl().toString() + QStringLiteral("/")));
    EXPECT_EQ(floor, (ClientFloor{42, std::nullopt}));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"), devbackend::ScriptedAnswer{503, {}, "{}"});
    try {
        test::waitForTask(fetchClientStatus(backend.baseUrl().toString()));
        FAIL() << "a 503 must fail";
    } catch (const ClientStatusError& error) {
        EXPECT_STREQ(error.what(), "client status 503");
        EXPECT_EQ(error.kind(), BackendErrorKind::server);
        EXPECT_TRUE(error.error().isRetryable());
    }
    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"), devbackend::ScriptedAnswer{200, {}, "[1]"});
    try {
        test::waitForTask(fetchClientStatus(backend.baseUrl().toString()));
        FAIL() << "a body that is not an object must fail";
    } catch (const BackendApiException& error) {
        EXPECT_STREQ(error.what(), "client status: not a JSON object");
        EXPECT_EQ(error.kind(), BackendErrorKind::server);
    }
    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"), devbackend::ScriptedAnswer{404, {}, "{}"});
    try {
        test::waitForTask(fetchClientStatus(backend.baseUrl().toString()));
        FAIL() << "a 404 must fail";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.kind(), BackendErrorKind::notFound);
    }

    // The stand-in's dev route raises the floor the status then reports.
    HttpRequest raise;
    raise.method = "POST";
    raise.url = QUrl(backend.baseUrl().toString() + QStringLiteral("/api/v1/dev/client-floor"));
    raise.setHeader("Content-Type", "application/json");
    raise.body = R"({"platform": "macos", "min_build": 7, "update_url": "https://apps.apple.com/app/x"})";
    EXPECT_EQ(test::waitForTask(HttpTransport::instance().send(raise)).status, 200);
    EXPECT_EQ(test::waitForTask(fetchClientStatus(backend.baseUrl().toString())),
              (ClientFloor{7, QStringLiteral("https://apps.apple.com/app/x")}));
}

TEST(ClientUpdateStatus, FloorEventsMustNameThisPlatformAndAnIntegerBuild)
{
    const QString macos = QStringLiteral("macos");
    EXPECT_EQ(clientFloorFromEvent(Json{{"platform", "windows"}, {"min_build", 5}}, macos), std::nullopt);
    EXPECT_EQ(clientFloorFromEvent(Json{{"platform", "macos"}, {"min_build", 5.0}}, macos), std::nullopt);
    EXPECT_EQ(clientFloorFromEvent(Json{{"min_build", 5}}, macos), std::nullopt);
    EXPECT_EQ(clientFloorFromEvent(Json{{"platform", "macos"}, {"min_build", 5}, {"update_url", 3}}, macos),
              (ClientFloor{5, std::nullopt}));
}

} // namespace

} // namespace tolvik
