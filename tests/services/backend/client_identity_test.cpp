#include "services/backend/client_identity.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

namespace tolvik {

class ClientIdentityTest : public ::testing::Test
{
protected:
    void SetUp() override { ClientIdentity::resetForTesting(); }
    void TearDown() override { ClientIdentity::resetForTesting(); }

    HttpResponse fetch(const QString& path, const QByteArray& ownUserAgent = {})
    {
        HttpRequest request;
        request.url = backend.baseUrl().resolved(QUrl(path));
        if (!ownUserAgent.isEmpty())
            request.setHeader("User-Agent", ownUserAgent);
        return test::waitForTask(HttpTransport::instance().send(request));
    }

    test::DevBackendFixture backend;
};

TEST_F(ClientIdentityTest, InstallsOnceAndOnlyWithAnIntegerBuildAndKnownPlatform)
{
    EXPECT_FALSE(ClientIdentity::install(QStringLiteral("macos"), QStringLiteral("1.4.2"), QStringLiteral("87a")));
    EXPECT_FALSE(ClientIdentity::install(QStringLiteral("beos"), QStringLiteral("1.4.2"), QStringLiteral("87")));
    EXPECT_FALSE(ClientIdentity::current().has_value());
    EXPECT_TRUE(HttpTransport::userAgent().isEmpty());

    // A failed install leaves the way open for the next one.
    ASSERT_TRUE(ClientIdentity::install(QStringLiteral("macos"), QStringLiteral("1.4.2"), QStringLiteral("87")));
    const auto installed = ClientIdentity::current();
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->userAgentPrefix(), QStringLiteral("Brisko-Desktop/1.4.2+87 (macos)"));

    EXPECT_TRUE(ClientIdentity::install(QStringLiteral("linux"), QStringLiteral("9.9.9"), QStringLiteral("1")));
    EXPECT_EQ(ClientIdentity::current()->userAgentPrefix(), QStringLiteral("Brisko-Desktop/1.4.2+87 (macos)"));
}

TEST_F(ClientIdentityTest, BuildValuesComeFromTheBuildSystem)
{
    ASSERT_TRUE(ClientIdentity::install());
    const auto identity = ClientIdentity::current();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->platform, QStringLiteral("macos"));
    EXPECT_EQ(identity->version, ClientIdentity::buildVersion());
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("\\d+\\.\\d+\\.\\d+")))
                    .match(identity->version)
                    .hasMatch())
        << identity->version.toStdString();
    EXPECT_EQ(QString::number(identity->build), ClientIdentity::buildNumber());
}

TEST_F(ClientIdentityTest, EveryRequestCarriesThePrefixBeforeItsOwnUserAgent)
{
    ASSERT_TRUE(ClientIdentity::install(QStringLiteral("macos"), QStringLiteral("1.4.2"), QStringLiteral("87")));
    fetch(QStringLiteral("/api/v1/client/status"));
    fetch(QStringLiteral("/api/v1/client/status"), "ImageLoader/2");
    const auto log = backend->requestsTo(QStringLiteral("/api/v1/client/status"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].header("User-Agent"), "Brisko-Desktop/1.4.2+87 (macos)");
    EXPECT_EQ(log[1].header("User-Agent"), "Brisko-Desktop/1.4.2+87 (macos) ImageLoader/2");
}

TEST_F(ClientIdentityTest, EachUpgradeRequiredAnswerIsAnnouncedOnce)
{
    ASSERT_TRUE(ClientIdentity::install(QStringLiteral("macos"), QStringLiteral("1.4.2"), QStringLiteral("87")));
    QSignalSpy refusals(&ClientIdentity::refusals(), &ClientRefusals::upgradeRequired);

    for (int status : {400, 401, 500}) {
        backend->overrideRoute("GET", QStringLiteral("/x"), devbackend::ScriptedAnswer{status, {}, {}});
        EXPECT_EQ(fetch(QStringLiteral("/x")).status, status);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(refusals.count(), 0);

    backend->setUpgradeRequired(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fetch(QStringLiteral("/api/v1/me")).status, 426);
    QCoreApplication::processEvents();
    EXPECT_EQ(refusals.count(), 3);

    // A failed request announces nothing and its error still reaches the caller.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    HttpRequest refused;
    refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/me").arg(closedPort));
    EXPECT_THROW(test::waitForTask(HttpTransport::instance().send(refused)), TransportError);
    QCoreApplication::processEvents();
    EXPECT_EQ(refusals.count(), 3);
}

TEST(UpdateLinks, OnlyStoreAndUpdateFolderLinksAreAllowed)
{
    const std::pair<const char*, bool> cases[] = {
        {"itms-apps://apps.apple.com/app/id1", true},
        {"itms-beta://anything", true},
        {"https://testflight.apple.com/join/abc", true},
        {"https://apps.apple.com/app/x", true},
        {"market://details?id=x", true},
        {"https://play.google.com/store/apps", true},
        {"https://storage.googleapis.com/brisko-desktop-updates/latest.dmg", true},
        {"https://storage.googleapis.com/other-bucket/latest.dmg", false},
        {"https://storage.googleapis.com/brisko-desktop-updates-evil/x", false},
        {"https://apps.apple.com.evil.example/", false},
        {"https://apps.apple.com.evil.example/app/x", false},
        {"https://apps.apple.com@evil.example/app/x", false},
        {"https://evil.example/https://apps.apple.com/", false},
        {"https://apps.apple.com:8443/app/x", false},
        {"https://storage.googleapis.com/brisko-desktop-updates/../other-bucket/x", false},
        {"https://storage.googleapis.com/brisko-desktop-updates/%2e%2e/other-bucket/x", false},
        {"http://apps.apple.com/app/x", false},
        {"https://example.com/", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedUpdateUrl(QString::fromUtf8(url)), allowed) << url;
}

} // namespace tolvik
