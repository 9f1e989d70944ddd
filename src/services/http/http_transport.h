#pragma once

#include "services/http/http_request.h"
#include "services/http/http_response.h"
#include "services/http/transport_error.h"

#include <qcoro/qcorotask.h>

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvik {

class HttpTransportNotifier;

// The one way to the network. Each thread gets its own QNetworkAccessManager,
// made on first use there. Redirects are followed here so the bearer token
// never follows one to another origin.
class HttpTransport
{
public:
    HttpTransport() = default;
    virtual ~HttpTransport() = default;

    // Answers every HTTP status; throws TransportError when no status came.
    [[nodiscard]] virtual QCoro::Task<HttpResponse> send(HttpRequest request);

    static HttpTransport& instance();
    static void setInstanceForTesting(HttpTransport* transport);

    // Leads every User-Agent; a request's own User-Agent follows it.
    static void setUserAgent(const QString& prefix);
    static QString userAgent();

    // The backend's own hosts: the only ones that get a bearer token. Entries
    // are host names or URLs (their host is used).
    static void setTrustedHosts(const QStringList& hosts);
    // Trusted host, over https, or over http to a loopback host.
    static bool bearerAllowedFor(const QUrl& url);
    static bool isLoopbackHost(const QString& host);
    // Loopback, private, shared, link-local or unspecified: hosts an outside
    // fetch never reaches (names under "localhost" included). Only literal
    // addresses are judged; a name is judged by what it resolves to.
    static bool isNonPublicHost(const QString& host);
    // The same for one address; an IPv4-mapped IPv6 address as its IPv4 form.
    static bool isNonPublicAddress(const QHostAddress& address);

    // The addresses a host name stands for; empty when it resolves to none.
    using HostResolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;
    // Tests map names to addresses; empty: the system's resolver (QHostInfo).
    static void setHostResolverForTesting(HostResolver resolver);
    // Refuses (TransportError) a host an outside fetch must not reach: a
    // non-public address, or a name that resolves to none or to any non-public one.
    [[nodiscard]] static QCoro::Task<void> checkPublicHost(QUrl url);
    // One of the backend's own origins (setTrustedHosts): an entry given as a
    // URL trusts its scheme, host and port together, so another port of the
    // backend's machine is not trusted; a bare host trusts all of its ports.
    static bool isTrustedOrigin(const QUrl& url);

    static HttpTransportNotifier& notifier();

    // Requests sent through the base transport that have not answered yet, on
    // every thread: lets an owner wait out a chain still talking before it goes.
    static int requestsInFlight();
    // The same requests as "METHOD address" (no query), sorted: what a stuck wait names.
    static QStringList requestsInFlightNames();
    // Of those, the ones carrying `token` as the account's bearer: what a sign-out waits out
    // before it ends the token at the service.
    static int requestsInFlightCarrying(const QString& token);
    // Of those, the ones Qt has not yet said a byte of went out. Qt says so on a later turn than a
    // loopback server reads the bytes: a test that saw its server get a request waits for this
    // before it moves a fake clock past a connect limit.
    static int requestsNotYetOut();
};

} // namespace tolvik
