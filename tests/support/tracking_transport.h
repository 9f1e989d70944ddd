#pragma once

#include "services/http/http_transport.h"

#include <qcoro/qcorotask.h>

namespace tolvik::test {

// The process transport, counting requests: a test waits for the requests its
// work started to end before it checks that nothing else happened.
class TrackingTransport final : public HttpTransport
{
public:
    TrackingTransport();
    ~TrackingTransport() override;

    [[nodiscard]] QCoro::Task<HttpResponse> send(HttpRequest request) override;

    int started() const { return _started; }
    int inFlight() const { return _inFlight; }
    // Runs the event loop until no request is in flight and what their answers
    // queued has run. False when requests are still open after capMs.
    bool waitUntilIdle(int capMs = 5000);

private:
    int _started = 0;
    int _inFlight = 0;
};

} // namespace tolvik::test
