#include "support/tracking_transport.h"

#include "support/pump_until.h"

namespace tolvik::test {

TrackingTransport::TrackingTransport()
{
    HttpTransport::setInstanceForTesting(this);
}

TrackingTransport::~TrackingTransport()
{
    HttpTransport::setInstanceForTesting(nullptr);
}

QCoro::Task<HttpResponse> TrackingTransport::send(HttpRequest request)
{
    ++_started;
    ++_inFlight;
    try {
        auto reply = HttpTransport::send(std::move(request));
        HttpResponse response = co_await std::move(reply);
        --_inFlight;
        co_return response;
    } catch (...) {
        --_inFlight;
        throw;
    }
}

bool TrackingTransport::waitUntilIdle(int capMs)
{
    if (!pumpUntil([this] { return _inFlight == 0; }, capMs))
        return false;
    // The callers resume on later turns of the loop.
    drainEvents();
    return true;
}

} // namespace tolvik::test
