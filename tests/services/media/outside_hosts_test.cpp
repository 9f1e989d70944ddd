#include "services/chat/chat_media_backend_fixture.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"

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

class OutsideFetchTest : public test::ChatMediaBackendTest
{
};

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

    // Without the flag nothing changes for ordinary requests.
    HttpRequest plain;
    plain.url = QUrl(QStringLiteral("http://localhost:%1/api/v1/outside-probe").arg(backend.baseUrl().port()));
    EXPECT_NO_THROW(test::waitForTask(HttpTransport::instance().send(plain)));
}

} // namespace
} // namespace tolvik
