#pragma once

#include "services/http/http_transport.h"
#include "support/pump_until.h"

#include <functional>

namespace tolvik::test {

// Lets requests still out reach their callers, and the follow-ups those send,
// before a fixture frees the services their chains would resume into. A chain
// may wait on something else between two requests (a cache read): `between`
// waits that out, and the requests must stay at none for three rounds in a row.
inline bool settleRequests(const std::function<void()>& between = {}, int capMs = 10000)
{
    int quiet = 0;
    for (int round = 0; round < 100 && quiet < 3; ++round) {
        if (!pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, capMs))
            return false;
        pumpUntil([] { return false; }, 20);
        if (between)
            between();
        quiet = HttpTransport::requestsInFlight() == 0 ? quiet + 1 : 0;
    }
    return quiet >= 3;
}

} // namespace tolvik::test
