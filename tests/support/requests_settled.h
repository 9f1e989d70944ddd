#pragma once

#include "services/http/http_transport.h"
#include "support/pump_until.h"

namespace tolvik::test {

// Lets requests still out reach their callers, and the follow-ups those send,
// before a fixture frees the services their chains would resume into.
inline bool settleRequests(int capMs = 5000)
{
    return pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, capMs);
}

} // namespace tolvik::test
