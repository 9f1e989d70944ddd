#pragma once

// One StateContainer per window holds that window's state holders.
//
//     StateContainer state(window);                     // the window's root
//     auto& chat = state.read(chatProvider);            // built on first read, then shared
//     auto& room = state.read(roomProvider(roomId));    // one per id
//
// Scopes: a child container serves a subtree (a thread pane, a rail column).
// It builds its own instances only for the providers it overrides and reads
// everything else from its parent:
//
//     StateContainer pane(state, {
//         selectedThreadProvider.overrideWithValue(threadId),   // a holder made from a value
//         composerProvider.overrideWith([](StateContainer& c) { ... }),
//         threadViewProvider.inScope(),                         // own instance, reads resolve here
//     });
//
// A scope must be destroyed before its parent; if the parent goes first, the
// scope's holders are disposed with it and any later use throws.
//
// Lifetime: the container owns what it builds. invalidate(p) disposes p and
// everything built from it (they are rebuilt on the next read; computed
// values recompute in place instead); refresh(p) does the same and rebuilds p
// at once; remove(family(id)) drops one family member. Destroying the
// container disposes every holder in reverse order of creation, so a holder
// is always disposed before the holders it was built from.
//
// A reference returned by read() is valid until that entry is invalidated or
// the container goes; hold a QPointer (or listen to `disposing`) to survive that.
//
// Everything here runs on the window's thread; other threads get StateUsageError.
//
// A window's root is made with its owners (window_owners.h): process() and session() answer
// them from any scope; providers read the session through accountSessionProvider instead, so the
// read is a dependency.

#include "providers/state/provider.h"
#include "providers/state/state_hub.h"
#include "providers/state/state_notifier.h"
#include "providers/state/window_owners.h"

#include <QObject>

#include <memory>
#include <vector>

namespace tolvik {

class WindowHostChannels;

class StateContainer : public QObject
{
    Q_OBJECT

public:
    // A window's root container.
    explicit StateContainer(QObject* parent = nullptr);
    // A window's root container over the process and the account session's host.
    explicit StateContainer(WindowOwners owners, QObject* parent = nullptr);
    // A scope over `parentScope` that overrides the given providers.
    StateContainer(StateContainer& parentScope, std::vector<ProviderOverride> overrides, QObject* parent = nullptr);
    ~StateContainer() override;

    StateContainer* parentScope() const;

    // The root's owners: nullptr when it was made without them (or the host is gone).
    ProcessContext* process() const;
    SessionHost* sessionHost() const;
    // The current account session, not recorded as a dependency (screens binding to services).
    AccountSession* session() const;
    // The window's own host channel endpoint (set on the root by the window set-up); nullptr
    // before that or once the window is gone.
    WindowHostChannels* windowHost() const;
    void setWindowHost(WindowHostChannels* endpoint);

    template <ProviderRef R>
    typename R::Notifier& read(const R& ref)
    {
        StateNotifierBase& holder = readEntry(ref.providerBase(), ref.providerKey());
        Q_ASSERT(dynamic_cast<typename R::Notifier*>(&holder));
        return static_cast<typename R::Notifier&>(holder);
    }

    // Whether the holder `ref` names exists already (in whichever container serves it).
    template <ProviderRef R>
    bool contains(const R& ref) const
    {
        return containsEntry(ref.providerBase(), ref.providerKey());
    }

    template <ProviderRef R>
    void invalidate(const R& ref)
    {
        invalidateEntry(ref.providerBase(), ref.providerKey());
    }

    template <ProviderRef R>
    typename R::Notifier& refresh(const R& ref)
    {
        invalidate(ref);
        return read(ref);
    }

    template <StateHolder N, typename K>
    void remove(const FamilyMember<N, K>& member)
    {
        invalidateEntry(member.providerBase(), member.providerKey());
    }

    // Drops the member now when nothing listens to it and nothing was built from it (what an
    // auto-dispose family checks on the next turn, for members only ever read); true when it went.
    template <StateHolder N, typename K>
    bool releaseIfUnheld(const FamilyMember<N, K>& member)
    {
        return releaseEntryIfUnheld(member.providerBase(), member.providerKey());
    }

private:
    struct Private;
    friend struct Private;
    friend void detail::entryMayBeUnheld(detail::ProviderEntry* entry);
    friend void detail::beginRereading(detail::ProviderEntry* entry);
    friend void detail::endRereading(detail::ProviderEntry* entry);

    StateNotifierBase& readEntry(const ProviderBase& provider, const void* key);
    bool containsEntry(const ProviderBase& provider, const void* key) const;
    void invalidateEntry(const ProviderBase& provider, const void* key);
    bool releaseEntryIfUnheld(const ProviderBase& provider, const void* key);
    void checkUsable(const char* action) const;
    const StateContainer& root() const;
    void invalidateSessionEverywhere();

    std::unique_ptr<Private> _d;
};

} // namespace tolvik
