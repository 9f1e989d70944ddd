#pragma once

#include "services/http/http_transport.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tolvik::test {

// The process transport, counting requests: a test waits for the requests its
// work started to end before it checks that nothing else happened.
class TrackingTransport final : public HttpTransport
{
public:
    TrackingTransport();
    // Waits (a few seconds at most) for the requests still in flight, which
    // run on this transport.
    ~TrackingTransport() override;

    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request) override;

    int started() const { return _counts->started; }
    int inFlight() const { return _counts->inFlight; }
    // Runs the event loop until no request is in flight and what their answers
    // queued has run. False when requests are still open after capMs.
    bool waitUntilIdle(int capMs = 5000);

private:
    // Shared with the sends, so one that ends after the transport is gone
    // writes to memory that still exists.
    struct Counts
    {
        int started = 0;
        int inFlight = 0;
    };
    std::shared_ptr<Counts> _counts = std::make_shared<Counts>();
};

} // namespace tolvik::test
