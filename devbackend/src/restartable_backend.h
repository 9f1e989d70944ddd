#pragma once

#include "dev_backend.h"

#include <functional>
#include <memory>

namespace tolvik::devbackend {

// A socket bound to the loopback `port` but not listening, or -1: connections to it are refused, as
// to a stopped server, and no other program's stand-in is handed the port meanwhile (one that
// answered in its place would turn "out of reach" into refusals). Close it just before the
// server starts on the port again; with `serverMayStart`, a server of another process (binding
// with SO_REUSEADDR, as Qt's do) may start on it meanwhile, while a port picker that binds
// without it is still refused.
int holdStoppedServerPort(quint16 port, bool serverMayStart = false);

// A stand-in that can go away and come back on the same port with the same data file, as a
// restarted server does. While stopped the port stays bound but unheard, so connections to it
// are refused and no other process is handed it meanwhile.
class RestartableBackend
{
public:
    explicit RestartableBackend(DevBackendSettings settings);
    ~RestartableBackend();
    RestartableBackend(const RestartableBackend&) = delete;
    RestartableBackend& operator=(const RestartableBackend&) = delete;

    // The first start; a port of 0 takes a free one below the system's own range (see the .cpp),
    // kept for every later start.
    bool start(QString* error = nullptr);
    void stop();
    // Starts on the same port again; a stand-in already running is left as it is.
    bool startAgain(QString* error = nullptr);

    bool isRunning() const { return _backend != nullptr; }
    // Null while stopped.
    DevBackend* backend() const { return _backend.get(); }
    const DevBackendSettings& settings() const { return _settings; }
    quint16 port() const { return _settings.port; }
    // Runs after each successful start with the new stand-in: what its owner wires to it
    // (signals, a media address) must be wired again after a restart.
    void setOnStarted(std::function<void(DevBackend&)> onStarted) { _onStarted = std::move(onStarted); }

private:
    void releaseHeldPort();

    DevBackendSettings _settings;
    std::unique_ptr<DevBackend> _backend;
    std::function<void(DevBackend&)> _onStarted;
    int _heldPort = -1;
};

} // namespace tolvik::devbackend
