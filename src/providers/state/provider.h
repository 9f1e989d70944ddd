#pragma once

// Provider declarations.
//
// A provider names one lazily created state holder per container. Declare it
// once at namespace scope; its identity is its address, so call sites never
// look anything up by string:
//
//     inline const Provider<ChatNotifier> chatProvider{"chatProvider",
//         [](StateContainer& c) { return std::make_unique<ChatNotifier>(c.read(sessionProvider)); }};
//
//     inline const FamilyProvider<RoomNotifier, QString> roomProvider{"roomProvider",
//         [](StateContainer& c, const QString& roomId) { return std::make_unique<RoomNotifier>(roomId); },
//         FamilyOptions{.autoDispose = true}};
//
//     container.read(chatProvider);            // ChatNotifier&
//     container.read(roomProvider(roomId));    // RoomNotifier&, one per id
//
// The factory receives the container that will own the holder, so it can read
// other providers; whatever it reads becomes a dependency (invalidating that
// dependency rebuilds this holder too). Computed values are in computed.h.

#include "providers/state/state_notifier.h"

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tolvik {

class StateContainer;
class ProviderOverride;

namespace detail {

struct ProviderEntry;
using AnyFactory = std::function<std::unique_ptr<StateNotifierBase>(StateContainer&, const void* key)>;

// The entries one container holds for one declaration: one slot, or one per key.
class EntryTable
{
public:
    virtual ~EntryTable() = default;
    virtual ProviderEntry* find(const void* key) const = 0;
    // Stores the entry; returns the address of the stored key (stable until erase).
    virtual const void* insert(const void* key, ProviderEntry* entry) = 0;
    virtual void erase(const void* storedKey) = 0;
};

class SingleEntryTable final : public EntryTable
{
public:
    ProviderEntry* find(const void*) const override { return _entry; }
    const void* insert(const void*, ProviderEntry* entry) override
    {
        _entry = entry;
        return nullptr;
    }
    void erase(const void*) override { _entry = nullptr; }

private:
    ProviderEntry* _entry = nullptr;
};

template <typename K>
class KeyedEntryTable final : public EntryTable
{
public:
    ProviderEntry* find(const void* key) const override
    {
        const auto it = _entries.find(*static_cast<const K*>(key));
        return it == _entries.end() ? nullptr : it->second;
    }
    const void* insert(const void* key, ProviderEntry* entry) override
    {
        const auto [it, inserted] = _entries.insert_or_assign(*static_cast<const K*>(key), entry);
        return &it->first;
    }
    void erase(const void* storedKey) override { _entries.erase(*static_cast<const K*>(storedKey)); }

private:
    std::map<K, ProviderEntry*> _entries;
};

} // namespace detail

// What every declaration shares. Not copyable: a declaration is its address.
class ProviderBase
{
public:
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    const char* name() const { return _name; }

    // An override that gives a scope its own instance built by the declared
    // factory, so the instance's own reads resolve inside the scope.
    ProviderOverride inScope() const;

    virtual bool autoDispose() const { return false; }
    virtual std::unique_ptr<detail::EntryTable> makeTable() const { return std::make_unique<detail::SingleEntryTable>(); }
    virtual std::unique_ptr<StateNotifierBase> createDefault(StateContainer& container, const void* key) const = 0;

protected:
    explicit ProviderBase(const char* name) : _name(name) {}

private:
    const char* _name;
};

// Replaces one provider inside a scope (see StateContainer). Made only by the
// typed helpers on declarations, so the instance always has the declared type.
class ProviderOverride
{
public:
    const ProviderBase& provider() const { return *_provider; }
    const detail::AnyFactory& factory() const { return _factory; }

private:
    friend class ProviderBase;
    friend class StateContainer;
    template <StateHolder>
    friend class Provider;
    template <StateHolder, typename>
    friend class FamilyProvider;
    template <typename>
    friend class Computed;

    // An empty factory means "the declared factory, in the scope".
    ProviderOverride(const ProviderBase& provider, detail::AnyFactory factory)
        : _provider(&provider), _factory(std::move(factory))
    {
    }

    const ProviderBase* _provider;
    detail::AnyFactory _factory;
};

inline ProviderOverride ProviderBase::inScope() const
{
    return ProviderOverride(*this, {});
}

// What StateContainer::read accepts: a declaration or a family member.
template <typename R>
concept ProviderRef = requires(const R& ref) {
    typename R::Notifier;
    { ref.providerBase() } -> std::same_as<const ProviderBase&>;
    { ref.providerKey() } -> std::same_as<const void*>;
};

template <StateHolder N>
class Provider final : public ProviderBase
{
public:
    using Notifier = N;
    using Factory = std::function<std::unique_ptr<N>(StateContainer&)>;

    Provider(const char* name, Factory factory) : ProviderBase(name), _factory(std::move(factory)) {}

    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(*this, [f = std::move(factory)](StateContainer& c, const void*) {
            return std::unique_ptr<StateNotifierBase>(f(c));
        });
    }

    // A fresh holder built from `value` (each time the scope creates it).
    template <typename V>
        requires std::constructible_from<N, const V&>
    ProviderOverride overrideWithValue(V value) const
    {
        return ProviderOverride(*this, [v = std::move(value)](StateContainer&, const void*) {
            return std::unique_ptr<StateNotifierBase>(std::make_unique<N>(v));
        });
    }

    const ProviderBase& providerBase() const { return *this; }
    const void* providerKey() const { return nullptr; }

    std::unique_ptr<StateNotifierBase> createDefault(StateContainer& container, const void*) const override
    {
        return _factory(container);
    }

private:
    Factory _factory;
};

struct FamilyOptions
{
    // Drop a member once its last listener or dependent is gone (checked on
    // the next event-loop turn). A member read but never listened to stays
    // until removed or until the container goes.
    bool autoDispose = false;
};

template <StateHolder N, typename K>
class FamilyProvider;

// One member of a family: the family and its key.
template <StateHolder N, typename K>
class FamilyMember
{
public:
    using Notifier = N;

    FamilyMember(const FamilyProvider<N, K>& family, K key) : _family(&family), _key(std::move(key)) {}

    const FamilyProvider<N, K>& family() const { return *_family; }
    const K& key() const { return _key; }

    const ProviderBase& providerBase() const { return *_family; }
    const void* providerKey() const { return &_key; }

private:
    const FamilyProvider<N, K>* _family;
    K _key;
};

template <StateHolder N, typename K>
class FamilyProvider final : public ProviderBase
{
    static_assert(std::totally_ordered<K> && std::copyable<K>, "family keys must be copyable and ordered");

public:
    using Notifier = N;
    using Key = K;
    using Factory = std::function<std::unique_ptr<N>(StateContainer&, const K&)>;

    FamilyProvider(const char* name, Factory factory, FamilyOptions options = {})
        : ProviderBase(name), _factory(std::move(factory)), _options(options)
    {
    }

    FamilyMember<N, K> operator()(K key) const { return FamilyMember<N, K>(*this, std::move(key)); }

    // Every member of the family inside the scope comes from `factory`.
    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(*this, [f = std::move(factory)](StateContainer& c, const void* key) {
            return std::unique_ptr<StateNotifierBase>(f(c, *static_cast<const K*>(key)));
        });
    }

    bool autoDispose() const override { return _options.autoDispose; }
    std::unique_ptr<detail::EntryTable> makeTable() const override
    {
        return std::make_unique<detail::KeyedEntryTable<K>>();
    }
    std::unique_ptr<StateNotifierBase> createDefault(StateContainer& container, const void* key) const override
    {
        return _factory(container, *static_cast<const K*>(key));
    }

private:
    Factory _factory;
    FamilyOptions _options;
};

} // namespace tolvik
