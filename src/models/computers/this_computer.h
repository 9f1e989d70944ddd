#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// The computers that proved to be this machine (a local connection to their host agent
// opened). In memory only, empty at every launch. The process keeps one; copies share it.
class ThisComputer
{
public:
    using Listener = std::function<void()>;

    ThisComputer();

    // Adds the id; listeners hear of it only when it was new.
    void mark(const QString& computerId);
    bool isThis(const std::optional<QString>& computerId) const;
    // Returns the remover.
    std::function<void()> listen(Listener listener);

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
};

// "http://host:port/" for a port a session's server listens on this machine: any-address and
// loopback hosts (or none) become localhost, a bare IPv6 address is put in brackets.
QString portUri(int port, const std::optional<QString>& host);

} // namespace tolvik
