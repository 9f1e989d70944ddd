#pragma once

#include <qcoro/qcorotask.h>

namespace tolvik {

class HostChannels;

// Whether the host lets this program capture the screen, asked over the
// host's "tolvik/capture_engine" channel. Holds no state of its own: make one
// over the process's host channels where it is needed. A host that answers
// nothing, or anything but true, or fails, counts as no.
class CaptureEngineService
{
public:
    static constexpr const char* kChannel = "tolvik/capture_engine";

    explicit CaptureEngineService(HostChannels& host) : _host(host) {}

    [[nodiscard]] QCoro::Task<bool> checkPermission();
    // Asks for the permission where the host can ask the user; the same answers.
    [[nodiscard]] QCoro::Task<bool> requestPermission();

private:
    HostChannels& _host;
};

} // namespace tolvik
