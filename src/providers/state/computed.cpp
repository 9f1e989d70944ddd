#include "providers/state/computed.h"

#include "providers/state/state_hub.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvik::detail {

namespace {

struct ComputedKeyWatch
{
    ChangeFields fields = 0;     // as subscribed
    ChangeFields readFields = 0; // as read by the run in progress
    KeyedNotifierBase::WatchToken token = 0;
};

struct ComputedSource
{
    QPointer<StateNotifierBase> holder;
    KeyedNotifierBase* keyed = nullptr;
    QMetaObject::Connection whole; // to `dirtied`, while the whole value is watched
    bool readWhole = false;
    bool read = false;
    quint64 seenChanges = 0; // the source's change count when last read whole
    QHash<QString, ComputedKeyWatch> keys;
};

} // namespace

struct DependencyTracker::Sources
{
    std::unordered_map<StateNotifierBase*, ComputedSource> bySource;
    std::vector<StateNotifierBase*> order; // first read first, for subscribing in reading order

    ComputedSource& entryFor(StateNotifierBase& source)
    {
        auto [it, inserted] = bySource.try_emplace(&source);
        if (!inserted && !it->second.holder) {
            // A holder that went and another at the same address: start afresh.
            it->second = ComputedSource{};
            inserted = true;
        }
        if (inserted) {
            it->second.holder = &source;
            order.push_back(&source);
        }
        it->second.read = true;
        return it->second;
    }

    static void cutWhole(ComputedSource& source)
    {
        if (!source.whole)
            return;
        QObject::disconnect(source.whole);
        source.whole = {};
        ++StateHub::current().counters.subscriptionChanges;
    }

    static void cutKey(ComputedSource& source, const QString& id, ComputedKeyWatch& key)
    {
        if (key.token == 0)
            return;
        if (source.holder && source.keyed)
            source.keyed->unwatchKey(id, key.token);
        key.token = 0;
        ++StateHub::current().counters.subscriptionChanges;
    }

    static void cutAll(ComputedSource& source)
    {
        cutWhole(source);
        for (auto it = source.keys.begin(); it != source.keys.end(); ++it)
            cutKey(source, it.key(), it.value());
        source.keys.clear();
    }

    void clear()
    {
        for (auto& [holder, source] : bySource)
            cutAll(source);
        bySource.clear();
        order.clear();
    }
};

DependencyTracker::DependencyTracker(StateContainer& container)
    : _container(&container), _sources(std::make_unique<Sources>())
{
}

DependencyTracker::~DependencyTracker()
{
    release();
}

DependencyTracker::DependencyTracker(DependencyTracker&& other) noexcept
    : _container(other._container), _sources(std::move(other._sources)), _rank(other._rank), _running(other._running),
      _lastRunSucceeded(other._lastRunSucceeded)
{
}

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

    // On a recompute this holder reads afresh: what it reads again stays
    // subscribed and linked, the rest is cut when it is done.
    ProviderEntry* entry = owner ? owner->_entry : nullptr;
    if (entry)
        beginRereading(entry);
    for (auto& [holder, source] : _sources->bySource) {
        source.read = false;
        source.readWhole = false;
        for (ComputedKeyWatch& key : source.keys)
            key.readFields = 0;
    }
    _rank = 1;
    _lastRunSucceeded = false;

    struct Rereading
    {
        ProviderEntry* entry;
        ~Rereading()
        {
            if (entry)
                endRereading(entry);
        }
    };
    Watch watch(*this);
    try {
        Rereading rereading{entry};
        ReaderScope reading(entry);
        body(watch);
        _lastRunSucceeded = true;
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
    _sources->entryFor(source).readWhole = true;
}

void DependencyTracker::noteRead(StateNotifierBase& source)
{
    const auto it = _sources->bySource.find(&source);
    if (it != _sources->bySource.end())
        it->second.seenChanges = source._changeCount;
}

bool DependencyTracker::sourcesUnchanged()
{
    if (!_lastRunSucceeded || !_container || _running)
        return false;
    // Bringing a source up to date may deliver changes, and a delivery may run this computation
    // again and replace what it reads: walk a copy, and give up on anything that moved meanwhile.
    const std::vector<StateNotifierBase*> order = _sources->order;
    for (StateNotifierBase* address : order) {
        const auto it = _sources->bySource.find(address);
        if (it == _sources->bySource.end())
            return false;
        const QPointer<StateNotifierBase> holder = it->second.holder;
        if (!holder || holder->isDisposed())
            return false;
        if (!it->second.readWhole)
            continue;
        const quint64 seen = it->second.seenChanges;
        holder->ensureFresh();
        if (!holder || holder->isDisposed() || holder->_changeCount != seen)
            return false;
    }
    return true;
}

void DependencyTracker::addKey(KeyedNotifierBase& source, const QString& id, ChangeFields fields)
{
    _rank = std::max(_rank, source._rank + 1);
    ComputedSource& held = _sources->entryFor(source);
    held.keyed = &source;
    held.keys[id].readFields |= fields;
}

void DependencyTracker::attach(StateNotifierBase& owner)
{
    auto& counters = StateHub::current().counters;
    std::vector<StateNotifierBase*> kept;
    kept.reserve(_sources->order.size());
    for (StateNotifierBase* address : _sources->order) {
        const auto it = _sources->bySource.find(address);
        if (it == _sources->bySource.end())
            continue;
        ComputedSource& source = it->second;
        if (!source.read || !source.holder) {
            Sources::cutAll(source);
            _sources->bySource.erase(it);
            continue;
        }
        kept.push_back(address);
        if (source.readWhole && !source.whole) {
            source.whole = QObject::connect(source.holder.data(), &StateNotifierBase::dirtied, &owner,
                                            [holder = &owner] { holder->markStaleBySource(); }, Qt::DirectConnection);
            ++counters.subscriptionChanges;
        } else if (!source.readWhole) {
            Sources::cutWhole(source);
        }
        for (auto key = source.keys.begin(); key != source.keys.end();) {
            ComputedKeyWatch& watch = key.value();
            // A source watched whole needs no key watches besides.
            const ChangeFields wanted = source.readWhole ? 0 : watch.readFields;
            if (wanted != watch.fields || watch.token == 0) {
                Sources::cutKey(source, key.key(), watch);
                watch.fields = wanted;
                if (wanted != 0) {
                    watch.token = source.keyed->watchKey(key.key(), wanted, [holder = &owner] { holder->markStale(); });
                    ++counters.subscriptionChanges;
                }
            }
            if (watch.token == 0)
                key = source.keys.erase(key);
            else
                ++key;
        }
    }
    _sources->order = std::move(kept);
    owner.setRank(_rank);
}

void DependencyTracker::release()
{
    if (_sources)
        _sources->clear();
}

} // namespace tolvik::detail

namespace tolvik {

template class ComputedNotifier<bool>;
template class ComputedNotifier<std::optional<QString>>;
template class Computed<bool>;
template class Computed<std::optional<QString>>;

} // namespace tolvik
