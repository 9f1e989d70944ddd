#include "providers/features/release_gate_source.h"

#include <mutex>

namespace tolvik {

namespace release_gate_source_detail {

struct InstalledGateSource
{
    std::mutex lock;
    std::shared_ptr<ReleaseGateSource> source;
};

InstalledGateSource& installedGateSource()
{
    static InstalledGateSource shared;
    return shared;
}

} // namespace release_gate_source_detail

void installReleaseGateSource(std::shared_ptr<ReleaseGateSource> source)
{
    auto& shared = release_gate_source_detail::installedGateSource();
    std::lock_guard guard(shared.lock);
    shared.source = std::move(source);
}

std::shared_ptr<ReleaseGateSource> installedReleaseGateSource()
{
    auto& shared = release_gate_source_detail::installedGateSource();
    std::lock_guard guard(shared.lock);
    return shared.source;
}

} // namespace tolvik
