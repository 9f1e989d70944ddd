#pragma once

#include "services/http/http_transport.h"
#include "support/pump_until.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

namespace tolvik::test {

// Lets requests still out reach their callers, and the follow-ups those send,
// before a fixture frees the services their chains would resume into. A chain
// may wait on something else between two requests (a cache read): `between`
// waits that out, and the requests must stay at none for three rounds in a row.
inline bool settleRequests(const std::function<void()>& between = {}, int capMs = 10000)
{
    // One deadline for the whole wait: something that keeps a request out for
    // good (a poll that never ends) must not hold a fixture's teardown forever.
    QElapsedTimer spent;
    spent.start();
    int quiet = 0;
    while (quiet < 3) {
        const int left = capMs - int(spent.elapsed());
        if (left <= 0 || !pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, left)) {
            qWarning("requests still in flight after %d ms: %s", capMs,
                     qPrintable(HttpTransport::requestsInFlightNames().join(QStringLiteral(", "))));
            return false;
        }
        pumpUntil([] { return false; }, 20);
        if (between)
            between();
        quiet = HttpTransport::requestsInFlight() == 0 ? quiet + 1 : 0;
    }
    return true;
}

// Pumps until `seen` (a server got the request) holds and the client has heard its requests went
// out. The server reads a loopback request before Qt tells the client it was sent; a fake clock
// moved past the connect limit in between would time the request out as never sent.
inline bool pumpUntilSent(const std::function<bool()>& seen, int capMs = 5000)
{
    return pumpUntil([&seen] { return seen() && HttpTransport::requestsNotYetOut() == 0; }, capMs);
}

} // namespace tolvik::test
