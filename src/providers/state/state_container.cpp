#include "providers/state/state_container.h"

#include "platform/window_host_channels.h"
#include "providers/state/edge_set.h"
#include "providers/state/state_hub.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
    bool holdCheckQueued = false;
    EdgeSet<ProviderEntry> dependencies; // what this entry read while being built (or last computed)
    EdgeSet<ProviderEntry> dependents;   // who read this entry
    // While a computed value reads again: what it read last time and has not read yet.
    EdgeSet<ProviderEntry> previousDependencies;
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
    std::unordered_map<Entry*, std::unique_ptr<Entry>> entries;
    std::vector<QPointer<StateNotifierBase>> holdChecks;
    bool holdCheckPosted = false;
    bool detached = false;
    bool tearingDown = false;
    ProcessContext* process = nullptr;
    QPointer<SessionHost> sessions;
    QPointer<WindowHostChannels> windowHost;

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
        entries.emplace(entry, std::move(owned));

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

    static void eraseOwned(Private& d, Entry* entry) { d.entries.erase(entry); }

    static void linkReader(Entry* dependency)
    {
        auto& readers = detail::StateHub::current().readers;
        if (readers.empty() || !readers.back())
            return;
        Entry* reader = readers.back();
        if (reader == dependency || reader->dependencies.contains(dependency))
            return;
        reader->dependencies.insert(dependency);
        // Read again by a computed value: the edge stays as it was.
        if (reader->previousDependencies.erase(dependency))
            return;
        dependency->dependents.insert(reader);
        ++detail::StateHub::current().counters.edgeChanges;
    }

    static void dropDependent(Entry* dependency, Entry* entry)
    {
        if (!dependency->dependents.erase(entry))
            return;
        ++detail::StateHub::current().counters.edgeChanges;
        if (dependency->dependents.empty())
            detail::entryMayBeUnheld(dependency);
    }

    // A computed value reads again: what it reads is kept, the rest goes in endRereading.
    static void beginRereading(Entry* entry)
    {
        endRereading(entry);
        std::swap(entry->previousDependencies, entry->dependencies);
    }

    static void endRereading(Entry* entry)
    {
        if (entry->previousDependencies.empty())
            return;
        const std::vector<Entry*> unread = entry->previousDependencies.items();
        entry->previousDependencies.clear();
        for (Entry* dependency : unread)
            dropDependent(dependency, entry);
    }

    // Forgets what `entry` read; it is about to go.
    static void unlinkDependencies(Entry* entry)
    {
        endRereading(entry);
        const std::vector<Entry*> dependencies = entry->dependencies.items();
        entry->dependencies.clear();
        for (Entry* dependency : dependencies)
            dropDependent(dependency, entry);
    }

    static void unlinkAll(Entry* entry)
    {
        unlinkDependencies(entry);
        entry->dependents.forEach([entry](Entry* dependent) {
            dependent->dependencies.erase(entry);
            dependent->previousDependencies.erase(entry);
        });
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
    static void collectDoomed(Entry* entry, std::vector<Entry*>& doomed, std::unordered_set<Entry*>& seen,
                              std::vector<QPointer<StateNotifierBase>>& stale)
    {
        if (seen.contains(entry))
            return;
        if (entry->creating || entry->dying)
            throw StateUsageError(describe(*entry->provider) + " invalidated while being built or disposed");
        seen.insert(entry);
        doomed.push_back(entry);
        for (Entry* dependent : entry->dependents.items()) {
            if (dependent->instance && dependent->instance->recomputesInPlace())
                stale.emplace_back(dependent->instance.get());
            else
                collectDoomed(dependent, doomed, seen, stale);
        }
    }

    void disposeOwnEntries()
    {
        std::vector<Entry*> built;
        for (const auto& [entry, owned] : entries) {
            if (!entry->creating && !entry->dying)
                built.push_back(entry);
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

    // One posted check a turn, however many holders may have lost their last holder.
    void scheduleHoldCheck(Entry* entry)
    {
        if (entry->holdCheckQueued)
            return;
        entry->holdCheckQueued = true;
        holdChecks.emplace_back(entry->instance.get());
        if (holdCheckPosted)
            return;
        holdCheckPosted = true;
        ++detail::StateHub::current().counters.postedCalls;
        QMetaObject::invokeMethod(self, [this] { runHoldChecks(); }, Qt::QueuedConnection);
    }

    void runHoldChecks()
    {
        holdCheckPosted = false;
        std::vector<QPointer<StateNotifierBase>> due;
        due.swap(holdChecks);
        std::vector<Entry*> unheld;
        for (const auto& guard : due) {
            if (!guard || guard->isDisposed() || !guard->_entry)
                continue;
            Entry* entry = guard->_entry;
            entry->holdCheckQueued = false;
            if (entry->creating || entry->dying || !entry->dependents.empty() || guard->listenerCount() > 0)
                continue;
            unheld.push_back(entry);
        }
        // One by one: dropping one may leave another unheld (checked on a later turn) or gone.
        for (Entry* entry : unheld) {
            if (entries.contains(entry) && !entry->dying && entry->dependents.empty() && entry->instance
                && entry->instance->listenerCount() == 0)
                destroyEntries({entry});
        }
    }
};

void detail::entryMayBeUnheld(ProviderEntry* entry)
{
    if (!entry->provider->autoDispose() || !entry->instance || entry->creating || entry->dying)
        return;
    StateContainer::Private& d = *entry->owner->_d;
    if (d.tearingDown || d.detached)
        return;
    d.scheduleHoldCheck(entry);
}

void detail::beginRereading(ProviderEntry* entry)
{
    StateContainer::Private::beginRereading(entry);
}

void detail::endRereading(ProviderEntry* entry)
{
    StateContainer::Private::endRereading(entry);
}

StateContainer::StateContainer(QObject* parent) : QObject(parent), _d(std::make_unique<Private>())
{
    _d->self = this;
}

StateContainer::StateContainer(WindowOwners owners, QObject* parent) : StateContainer(parent)
{
    _d->process = owners.process;
    _d->sessions = owners.sessions;
    if (owners.sessions) {
        // The former account's holders go before anything reads the new one.
        connect(owners.sessions, &SessionHost::sessionChanged, this, [this] {
            if (!_d->tearingDown)
                invalidateSessionEverywhere();
        });
    }
}

// The root's entry and those of scopes holding their own (inScope, overrides): each is built over
// the session it read, so each goes.
void StateContainer::invalidateSessionEverywhere()
{
    std::vector<StateContainer*> scopes{this};
    while (!scopes.empty()) {
        StateContainer* scope = scopes.back();
        scopes.pop_back();
        if (scope->_d->detached || scope->_d->tearingDown)
            continue;
        if (scope == this || scope->_d->overrides.contains(&accountSessionProvider))
            scope->invalidate(accountSessionProvider);
        for (StateContainer* child : scope->_d->children)
            scopes.push_back(child);
    }
}

const StateContainer& StateContainer::root() const
{
    const StateContainer* scope = this;
    while (scope->_d->parent)
        scope = scope->_d->parent;
    return *scope;
}

ProcessContext* StateContainer::process() const
{
    return root()._d->process;
}

WindowHostChannels* StateContainer::windowHost() const
{
    return root()._d->windowHost.data();
}

void StateContainer::setWindowHost(WindowHostChannels* endpoint)
{
    StateContainer* scope = this;
    while (scope->_d->parent)
        scope = scope->_d->parent;
    scope->_d->windowHost = endpoint;
}

SessionHost* StateContainer::sessionHost() const
{
    return root()._d->sessions.data();
}

AccountSession* StateContainer::session() const
{
    const SessionHost* host = sessionHost();
    return host ? host->current() : nullptr;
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

bool StateContainer::releaseEntryIfUnheld(const ProviderBase& provider, const void* key)
{
    checkUsable("release");
    StateContainer* owner = _d->resolveOwner(provider);
    Private::Entry* entry = owner->_d->find(provider, key);
    if (!entry || entry->creating || entry->dying || !entry->instance || !entry->dependents.empty()
        || entry->instance->listenerCount() > 0)
        return false;
    Private::destroyEntries({entry});
    detail::StateHub::current().flushIfIdle();
    return true;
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
    std::unordered_set<Private::Entry*> seen;
    Private::collectDoomed(entry, doomed, seen, stale);
    Private::destroyEntries(std::move(doomed));
    for (const auto& holder : stale) {
        if (holder && !holder->isDisposed())
            holder->markStale();
    }
    hub.flushIfIdle();
}

} // namespace tolvik
