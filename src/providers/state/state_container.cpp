#include "providers/state/state_container.h"

#include "providers/state/state_hub.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tolvik {

namespace detail {

struct ProviderEntry
{
    StateContainer* owner = nullptr;
    const ProviderBase* provider = nullptr;
    EntryTable* table = nullptr;
    const void* key = nullptr;
    std::unique_ptr<StateNotifierBase> instance;
    quint64 sequence = 0; // order of completed creation; 0 while being built
    bool creating = false;
    bool dying = false;
    std::vector<ProviderEntry*> dependencies; // what this entry read while being built
    std::vector<ProviderEntry*> dependents;   // who read this entry while being built
};

} // namespace detail

struct StateContainer::Private
{
    using Entry = detail::ProviderEntry;

    StateContainer* self = nullptr;
    StateContainer* parent = nullptr;
    std::vector<StateContainer*> children;
    std::unordered_map<const ProviderBase*, ProviderOverride> overrides;
    std::unordered_map<const ProviderBase*, std::unique_ptr<detail::EntryTable>> tables;
    std::vector<std::unique_ptr<Entry>> entries;
    bool detached = false;
    bool tearingDown = false;

    static std::string describe(const ProviderBase& provider) { return std::string("provider '") + provider.name() + "'"; }

    StateContainer* resolveOwner(const ProviderBase& provider) const
    {
        const Private* scope = this;
        while (true) {
            if (scope->detached)
                throw StateUsageError("state scope used after its parent container was destroyed");
            if (scope->overrides.contains(&provider) || !scope->parent)
                return scope->self;
            scope = scope->parent->_d.get();
        }
    }

    Entry* find(const ProviderBase& provider, const void* key) const
    {
        const auto it = tables.find(&provider);
        return it == tables.end() ? nullptr : it->second->find(key);
    }

    Entry* create(const ProviderBase& provider, const void* key)
    {
        if (tearingDown || detached)
            throw StateUsageError(describe(provider) + " read while its container is being destroyed");
        auto& table = tables[&provider];
        if (!table)
            table = provider.makeTable();
        auto owned = std::make_unique<Entry>();
        Entry* entry = owned.get();
        entry->owner = self;
        entry->provider = &provider;
        entry->table = table.get();
        entry->creating = true;
        entry->key = table->insert(key, entry);
        entries.push_back(std::move(owned));

        std::unique_ptr<StateNotifierBase> instance;
        try {
            detail::ReaderScope reading(entry);
            const auto over = overrides.find(&provider);
            if (over != overrides.end() && over->second.factory())
                instance = over->second.factory()(*self, entry->key);
            else
                instance = provider.createDefault(*self, entry->key);
            if (!instance)
                throw StateUsageError(describe(provider) + ": factory returned no holder");
            if (instance->thread() != self->thread())
                throw StateUsageError(describe(provider) + ": holder lives on another thread than its container");
        } catch (...) {
            discard(entry);
            throw;
        }
        entry->instance = std::move(instance);
        entry->creating = false;
        entry->sequence = detail::StateHub::current().nextSequence();
        entry->instance->_entry = entry;
        if (entry->instance->objectName().isEmpty())
            entry->instance->setObjectName(QString::fromUtf8(provider.name()));
        return entry;
    }

    // Removes an entry that never finished building.
    static void discard(Entry* entry)
    {
        unlinkAll(entry);
        Private& d = *entry->owner->_d;
        entry->table->erase(entry->key);
        eraseOwned(d, entry);
    }

    static void eraseOwned(Private& d, Entry* entry)
    {
        const auto it = std::find_if(d.entries.begin(), d.entries.end(),
                                     [entry](const std::unique_ptr<Entry>& owned) { return owned.get() == entry; });
        if (it != d.entries.end())
            d.entries.erase(it);
    }

    static void linkReader(Entry* dependency)
    {
        auto& readers = detail::StateHub::current().readers;
        if (readers.empty() || !readers.back())
            return;
        Entry* reader = readers.back();
        if (reader == dependency)
            return;
        if (std::find(reader->dependencies.begin(), reader->dependencies.end(), dependency)
            != reader->dependencies.end())
            return;
        reader->dependencies.push_back(dependency);
        dependency->dependents.push_back(reader);
    }

    static void dropFrom(std::vector<Entry*>& list, Entry* entry)
    {
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    }

    // Forgets what `entry` read; it is about to read again or to go.
    static void unlinkDependencies(Entry* entry)
    {
        const auto dependencies = std::move(entry->dependencies);
        entry->dependencies.clear();
        for (Entry* dependency : dependencies) {
            dropFrom(dependency->dependents, entry);
            if (dependency->dependents.empty())
                detail::entryMayBeUnheld(dependency);
        }
    }

    static void unlinkAll(Entry* entry)
    {
        unlinkDependencies(entry);
        for (Entry* dependent : entry->dependents)
            dropFrom(dependent->dependencies, entry);
        entry->dependents.clear();
    }

    // Disposes and deletes entries (possibly of several containers), newest first.
    static void destroyEntries(std::vector<Entry*> doomed)
    {
        std::sort(doomed.begin(), doomed.end(), [](const Entry* a, const Entry* b) { return a->sequence > b->sequence; });
        for (Entry* entry : doomed)
            entry->dying = true;
        for (Entry* entry : doomed) {
            unlinkAll(entry);
            if (entry->instance) {
                entry->instance->_entry = nullptr;
                entry->instance->dispose();
                entry->instance.reset();
            }
            Private& d = *entry->owner->_d;
            entry->table->erase(entry->key);
            eraseOwned(d, entry);
        }
    }

    // `entry` and everything built from it; computed dependents only go stale.
    static void collectDoomed(Entry* entry, std::vector<Entry*>& doomed, std::vector<QPointer<StateNotifierBase>>& stale)
    {
        if (std::find(doomed.begin(), doomed.end(), entry) != doomed.end())
            return;
        if (entry->creating || entry->dying)
            throw StateUsageError(describe(*entry->provider) + " invalidated while being built or disposed");
        doomed.push_back(entry);
        for (Entry* dependent : entry->dependents) {
            if (dependent->instance && dependent->instance->recomputesInPlace())
                stale.emplace_back(dependent->instance.get());
            else
                collectDoomed(dependent, doomed, stale);
        }
    }

    void disposeOwnEntries()
    {
        std::vector<Entry*> built;
        for (const auto& entry : entries) {
            if (!entry->creating && !entry->dying)
                built.push_back(entry.get());
        }
        destroyEntries(std::move(built));
    }

    void detach()
    {
        tearingDown = true;
        const auto scopes = children;
        for (StateContainer* child : scopes)
            child->_d->detach();
        disposeOwnEntries();
        if (parent)
            dropFrom(parent->_d->children, self);
        parent = nullptr;
        detached = true;
    }

    static void dropFrom(std::vector<StateContainer*>& list, StateContainer* container)
    {
        list.erase(std::remove(list.begin(), list.end(), container), list.end());
    }

    void scheduleHoldCheck(StateNotifierBase* holder)
    {
        QPointer<StateNotifierBase> guard(holder);
        QMetaObject::invokeMethod(self, [guard] {
            if (!guard || guard->isDisposed() || !guard->_entry)
                return;
            Entry* entry = guard->_entry;
            if (entry->creating || entry->dying || !entry->dependents.empty() || guard->listenerCount() > 0)
                return;
            destroyEntries({entry});
        }, Qt::QueuedConnection);
    }
};

void detail::entryMayBeUnheld(ProviderEntry* entry)
{
    if (!entry->provider->autoDispose() || !entry->instance || entry->creating || entry->dying)
        return;
    StateContainer::Private& d = *entry->owner->_d;
    if (d.tearingDown || d.detached)
        return;
    d.scheduleHoldCheck(entry->instance.get());
}

void detail::forgetDependencies(ProviderEntry* entry)
{
    StateContainer::Private::unlinkDependencies(entry);
}

StateContainer::StateContainer(QObject* parent) : QObject(parent), _d(std::make_unique<Private>())
{
    _d->self = this;
}

StateContainer::StateContainer(StateContainer& parentScope, std::vector<ProviderOverride> overrides, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>())
{
    _d->self = this;
    parentScope.checkUsable("open a scope on");
    for (const ProviderOverride& override : overrides) {
        if (!_d->overrides.emplace(&override.provider(), override).second)
            throw StateUsageError(Private::describe(override.provider()) + " overridden twice in one scope");
    }
    _d->parent = &parentScope;
    parentScope._d->children.push_back(this);
}

StateContainer::~StateContainer()
{
    _d->tearingDown = true;
    const auto scopes = _d->children;
    for (StateContainer* child : scopes)
        child->_d->detach();
    _d->disposeOwnEntries();
    if (_d->parent)
        Private::dropFrom(_d->parent->_d->children, this);
}

StateContainer* StateContainer::parentScope() const
{
    return _d->parent;
}

void StateContainer::checkUsable(const char* action) const
{
    if (QThread::currentThread() != thread())
        throw StateUsageError(std::string("state container: ") + action + " off its thread");
    if (_d->detached)
        throw StateUsageError(std::string("state scope: ") + action + " after its parent container was destroyed");
}

StateNotifierBase& StateContainer::readEntry(const ProviderBase& provider, const void* key)
{
    checkUsable("read");
    StateContainer* owner = _d->resolveOwner(provider);
    Private::Entry* entry = owner->_d->find(provider, key);
    if (entry) {
        if (entry->creating)
            throw StateUsageError(Private::describe(provider) + " depends on itself");
        if (entry->dying)
            throw StateUsageError(Private::describe(provider) + " read while being disposed");
    } else {
        entry = owner->_d->create(provider, key);
    }
    Private::linkReader(entry);
    return *entry->instance;
}

bool StateContainer::containsEntry(const ProviderBase& provider, const void* key) const
{
    checkUsable("look up");
    const StateContainer* owner = _d->resolveOwner(provider);
    const Private::Entry* entry = owner->_d->find(provider, key);
    return entry && !entry->creating && !entry->dying;
}

void StateContainer::invalidateEntry(const ProviderBase& provider, const void* key)
{
    checkUsable("invalidate");
    StateContainer* owner = _d->resolveOwner(provider);
    Private::Entry* entry = owner->_d->find(provider, key);
    if (!entry)
        return;
    auto& hub = detail::StateHub::current();
    if (entry->instance && entry->instance->recomputesInPlace() && !entry->creating) {
        entry->instance->markStale();
        hub.flushIfIdle();
        return;
    }
    std::vector<Private::Entry*> doomed;
    std::vector<QPointer<StateNotifierBase>> stale;
    Private::collectDoomed(entry, doomed, stale);
    Private::destroyEntries(std::move(doomed));
    for (const auto& holder : stale) {
        if (holder && !holder->isDisposed())
            holder->markStale();
    }
    hub.flushIfIdle();
}

} // namespace tolvik
