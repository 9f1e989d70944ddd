#include "services/chat/chat_media_backend_fixture.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"

#include <QHostAddress>

namespace tolvik {
namespace {

TEST(OutsideHosts, LoopbackPrivateAndLinkLocalAddressesAreNotPublic)
{
    for (const char* host : {"localhost", "LOCALHOST.", "media.localhost", "127.0.0.1", "127.8.9.10", "0.0.0.0", "10.1.2.3",
                             "172.16.0.1", "172.31.255.255", "192.168.1.20", "100.64.0.1", "169.254.169.254", "::1",
                             "[::1]", "fe80::1", "fd12:3456::1", "::ffff:10.0.0.1", "::ffff:127.0.0.1", "::"}) {
        SCOPED_TRACE(host);
        EXPECT_TRUE(HttpTransport::isNonPublicHost(QString::fromLatin1(host)));
    }
    for (const char* host : {"example.com", "8.8.8.8", "172.32.0.1", "100.128.0.1", "192.169.0.1", "2001:4860:4860::8888",
                             "localhost.example.com"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(HttpTransport::isNonPublicHost(QString::fromLatin1(host)));
    }
}

TEST(OutsideHosts, ResolvedAddressesAreJudgedByEveryNonPublicRange)
{
    struct Case
    {
        const char* address;
        bool nonPublic;
    };
    const Case cases[] = {
        {"127.0.0.1", true},          {"127.255.255.254", true},     {"10.0.0.1", true},
        {"10.255.255.255", true},     {"172.16.0.0", true},          {"172.31.255.255", true},
        {"172.15.255.255", false},    {"172.32.0.0", false},         {"192.168.0.1", true},
        {"192.167.255.255", false},   {"169.254.0.1", true},         {"169.255.0.1", false},
        {"0.0.0.0", true},            {"100.64.0.1", true},          {"8.8.8.8", false},
        {"::1", true},                {"::", true},                  {"fc00::1", true},
        {"fdff:ffff::1", true},       {"fe80::1", true},             {"febf::1", true},
        {"fec0::1", true},            {"::ffff:127.0.0.1", true},    {"::ffff:192.168.1.1", true},
        {"::ffff:8.8.8.8", false},    {"::127.0.0.1", true},         {"64:ff9b::a00:1", true},
        {"64:ff9b::808:808", false},  {"2001:4860:4860::8888", false}, {"ff02::1", true},
        {"224.0.0.1", true},          {"255.255.255.255", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress address(QString::fromLatin1(c.address));
        ASSERT_FALSE(address.isNull());
        EXPECT_EQ(HttpTransport::isNonPublicAddress(address), c.nonPublic);
        EXPECT_EQ(HttpTransport::isNonPublicHost(QString::fromLatin1(c.address)), c.nonPublic);
    }
}

TEST(TrustedOrigins, SchemeHostAndPortAreTrustedTogether)
{
    HttpTransport::setTrustedHosts({QStringLiteral("http://127.0.0.1:8123"), QStringLiteral("https://api.example.com"),
                                    QStringLiteral("files.example.com")});
    struct Case
    {
        const char* url;
        bool trusted;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8123/x", true},        {"http://127.0.0.1:8124/x", false},
        {"https://127.0.0.1:8123/x", false},      {"http://127.0.0.1/x", false},
        {"https://api.example.com/v1", true},     {"https://API.example.com:443/v1", true},
        {"https://api.example.com:8443/v1", false}, {"http://api.example.com/v1", false},
        {"https://files.example.com/a", true},    {"http://files.example.com/a", true},
        {"https://files.example.com:8443/a", true}, {"https://other.example.com/", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpTransport::isTrustedOrigin(QUrl(QString::fromLatin1(c.url))), c.trusted) << c.url;
    HttpTransport::setTrustedHosts({});
}

class OutsideFetchTest : public test::ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatMediaBackendTest::SetUp();
        // "inside.example" stands for the stand-in's own loopback address.
        HttpTransport::setHostResolverForTesting([this](QString host) -> QCoro::Task<QList<QHostAddress>> {
            resolved.append(host);
            if (host == QLatin1String("inside.example"))
                co_return QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.1"))};
            if (host == QLatin1String("mixed.example"))
                co_return QList<QHostAddress>{QHostAddress(QStringLiteral("8.8.8.8")),
                                              QHostAddress(QStringLiteral("::ffff:10.0.0.7"))};
            co_return QList<QHostAddress>{};
        });
    }
    void TearDown() override
    {
        HttpTransport::setHostResolverForTesting({});
        test::ChatMediaBackendTest::TearDown();
    }
    QString inside(const QString& host, const QString& path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(backend.baseUrl().port()).arg(path);
    }
    QStringList resolved;
};

TEST_F(OutsideFetchTest, ANameIsJudgedByWhatItResolvesToOnTheFirstHopAndOnARedirect)
{
    int probes = 0;
    QObject watch;
    QObject::connect(&backend.backend(), &devbackend::DevBackend::requestReceived, &watch,
                     [&](const QByteArray&, const QString& path) {
                         if (path == QLatin1String("/api/v1/outside-probe"))
                             ++probes;
                     });
    for (const char* host : {"inside.example", "mixed.example", "nowhere.example"}) {
        SCOPED_TRACE(host);
        HttpRequest named;
        named.url = QUrl(inside(QString::fromLatin1(host), QStringLiteral("/api/v1/outside-probe")));
        named.publicHostsOnly = true;
        EXPECT_THROW(test::waitForTask(HttpTransport::instance().send(named)), TransportError);
    }
    EXPECT_EQ(resolved, (QStringList{"inside.example", "mixed.example", "nowhere.example"}));

    // A trusted hop is not resolved; its redirect to the name is refused.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/moved"),
                           devbackend::ScriptedAnswer{302, {{"Location", inside(QStringLiteral("inside.example"),
                                                                                QStringLiteral("/api/v1/outside-probe"))
                                                                             .toUtf8()}},
                                                      {}});
    HttpRequest moved;
    moved.url = QUrl(backend.baseUrl().toString() + QStringLiteral("/api/v1/moved"));
    moved.publicHostsOnly = true;
    try {
        test::waitForTask(HttpTransport::instance().send(moved));
        ADD_FAILURE() << "the redirect was followed";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.url().host(), QStringLiteral("inside.example"));
        EXPECT_TRUE(error.message().contains(QStringLiteral("not a public host")));
    }
    EXPECT_EQ(resolved.size(), 4);
    EXPECT_EQ(probes, 0);
}

TEST_F(OutsideFetchTest, EveryHopOffTheTrustedHostsMustBePublic)
{
    // The backend itself is loopback and trusted: allowed.
    HttpRequest own;
    own.url = QUrl(backend.baseUrl().toString() + QStringLiteral("/api/v1/outside-probe"));
    own.publicHostsOnly = true;
    EXPECT_NO_THROW(test::waitForTask(HttpTransport::instance().send(own)));

    // A redirect from it to a private address is not followed.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/moved"),
                           devbackend::ScriptedAnswer{302, {{"Location", "http://10.0.0.1/secret"}}, {}});
    HttpRequest moved;
    moved.url = QUrl(backend.baseUrl().toString() + QStringLiteral("/api/v1/moved"));
    moved.publicHostsOnly = true;
    try {
        test::waitForTask(HttpTransport::instance().send(moved));
        ADD_FAILURE() << "the redirect was followed";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.url().host(), QStringLiteral("10.0.0.1"));
    }

    // Another port of the backend's own host is someone else's service: refused like any private address.
    HttpRequest otherPort;
    otherPort.url = QUrl(QStringLiteral("%1://%2:%3/api/v1/outside-probe")
                             .arg(backend.baseUrl().scheme(), backend.baseUrl().host())
                             .arg(backend.baseUrl().port() == 1 ? 2 : backend.baseUrl().port() - 1));
    otherPort.publicHostsOnly = true;
    try {
        test::waitForTask(HttpTransport::instance().send(otherPort));
        ADD_FAILURE() << "another port of the backend's host was fetched";
    } catch (const TransportError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("not a public host"))) << error.message().toStdString();
    }

    // Without the flag nothing changes for ordinary requests.
    HttpRequest plain;
    plain.url = QUrl(QStringLiteral("http://localhost:%1/api/v1/outside-probe").arg(backend.baseUrl().port()));
    EXPECT_NO_THROW(test::waitForTask(HttpTransport::instance().send(plain)));
}

} // namespace
} // namespace tolvik
