#include "support/fakes/tracking_transport.h"

#include "support/pump_until.h"

namespace tolvik::test {

TrackingTransport::TrackingTransport()
{
    HttpTransport::setInstanceForTesting(this);
}

TrackingTransport::~TrackingTransport()
{
    HttpTransport::setInstanceForTesting(nullptr);
    const std::shared_ptr<Counts> counts = _counts;
    pumpUntil([counts] { return counts->inFlight == 0; }, 5000);
}

QCoro::Task<HttpResponse> TrackingTransport::send(HttpRequest request)
{
    const std::shared_ptr<Counts> counts = _counts;
    ++counts->started;
    ++counts->inFlight;
    try {
        auto reply = HttpTransport::send(std::move(request));
        HttpResponse response = co_await std::move(reply);
        --counts->inFlight;
        co_return response;
    } catch (...) {
        --counts->inFlight;
        throw;
    }
}

bool TrackingTransport::waitUntilIdle(int capMs)
{
    if (!pumpUntil([this] { return _counts->inFlight == 0; }, capMs))
        return false;
    // The callers resume on later turns of the loop.
    drainEvents();
    return true;
}

} // namespace tolvik::test
