#include "providers/state/computed.h"

#include "providers/state/state_hub.h"

#include <algorithm>
#include <string>

namespace tolvik::detail {

void DependencyTracker::run(StateNotifierBase* owner, const std::function<void(Watch&)>& body)
{
    if (_running) {
        throw StateUsageError(std::string("computed value '") + (owner ? owner->objectName().toStdString() : "")
                              + "' depends on itself");
    }
    struct RunningFlag
    {
        bool& flag;
        explicit RunningFlag(bool& f) : flag(f) { flag = true; }
        ~RunningFlag() { flag = false; }
    } running(_running);

    // On a recompute this holder reads afresh: forget the old edges and subscriptions.
    ProviderEntry* entry = owner ? owner->_entry : nullptr;
    if (entry)
        forgetDependencies(entry);
    release();
    _rank = 1;

    ReaderScope reading(entry);
    Watch watch(*this);
    try {
        body(watch);
    } catch (...) {
        // Stay subscribed to what was read, so a later change retries.
        if (owner)
            attach(*owner);
        throw;
    }
    if (owner) {
        attach(*owner);
        owner->setRank(_rank);
    }
}

void DependencyTracker::add(StateNotifierBase& source)
{
    _rank = std::max(_rank, source._rank + 1);
    for (const auto& known : _sources) {
        if (known == &source)
            return;
    }
    _sources.emplace_back(&source);
}

void DependencyTracker::attach(StateNotifierBase& owner)
{
    for (const auto& connection : _subscriptions)
        QObject::disconnect(connection);
    _subscriptions.clear();
    for (const auto& source : _sources) {
        if (!source)
            continue;
        _subscriptions.push_back(QObject::connect(source.data(), &StateNotifierBase::dirtied, &owner,
                                                  [holder = &owner] { holder->markStale(); }, Qt::DirectConnection));
    }
    owner.setRank(_rank);
}

void DependencyTracker::release()
{
    for (const auto& connection : _subscriptions)
        QObject::disconnect(connection);
    _subscriptions.clear();
    _sources.clear();
}

} // namespace tolvik::detail

namespace tolvik {

template class ComputedNotifier<bool>;
template class ComputedNotifier<std::optional<QString>>;
template class Computed<bool>;
template class Computed<std::optional<QString>>;

} // namespace tolvik
