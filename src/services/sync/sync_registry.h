#pragma once

#include "services/sync/domain_sync.h"

#include <QList>
#include <QString>

#include <stdexcept>
#include <vector>

namespace tolvik {

// A second registration of a domain name.
class DomainAlreadyRegistered : public std::logic_error
{
public:
    explicit DomainAlreadyRegistered(const QString& name);
};

// An account's list of sync domains, in registration order. Readers take
// a copy before awaiting anything, so a domain registered meanwhile is seen by
// the next run.
class SyncRegistry
{
public:
    SyncRegistry() = default;

    // Throws DomainAlreadyRegistered (`Domain "<name>" already registered`)
    // when the name is taken; the registry is then unchanged.
    void registerDomain(DomainSync domain);
    // Removes the domain of that name, if any. Features call it with their own
    // name right before registering, so a re-created state holder replaces its
    // earlier registration.
    void unregister(const QString& name);

    std::vector<DomainSync> all() const;
    // High, normal, low; registration order within a priority.
    std::vector<DomainSync> byPriority() const;

    // Sign-out keeps the registrations (they belong to state holders); tests start empty.
    void clearForTesting() { _domains.clear(); }

private:
    std::vector<DomainSync> _domains;
};

} // namespace tolvik
