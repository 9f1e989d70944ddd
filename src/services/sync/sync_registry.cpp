#include "services/sync/sync_registry.h"

#include <algorithm>

namespace tolvik {

DomainAlreadyRegistered::DomainAlreadyRegistered(const QString& name)
    : std::logic_error(QStringLiteral("Domain \"%1\" already registered").arg(name).toStdString())
{
}

void SyncRegistry::registerDomain(DomainSync domain)
{
    const bool taken = std::any_of(_domains.begin(), _domains.end(),
                                   [&domain](const DomainSync& known) { return known.name == domain.name; });
    if (taken)
        throw DomainAlreadyRegistered(domain.name);
    _domains.push_back(std::move(domain));
}

void SyncRegistry::unregister(const QString& name)
{
    std::erase_if(_domains, [&name](const DomainSync& known) { return known.name == name; });
}

std::vector<DomainSync> SyncRegistry::all() const
{
    return _domains;
}

std::vector<DomainSync> SyncRegistry::byPriority() const
{
    std::vector<DomainSync> sorted = _domains;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DomainSync& a, const DomainSync& b) { return a.priority < b.priority; });
    return sorted;
}

} // namespace tolvik
