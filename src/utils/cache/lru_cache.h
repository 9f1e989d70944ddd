#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvik {

// A bounded map whose order is the order of use, least recently used first.
// `Hash` must hash K (std::hash, or a project hasher such as for QString).
template<typename K, typename V, typename Hash = std::hash<K>>
class LruCache
{
public:
    explicit LruCache(std::size_t capacity) : _capacity(capacity) {}

    std::size_t capacity() const { return _capacity; }

    // A hit becomes the most recently used entry.
    std::optional<V> get(const K& key)
    {
        const auto it = _index.find(key);
        if (it == _index.end())
            return std::nullopt;
        _entries.splice(_entries.end(), _entries, it->second);
        return it->second->second;
    }

    // Stores as the most recently used entry, then drops the least recently
    // used ones beyond the capacity.
    void put(const K& key, V value)
    {
        remove(key);
        _entries.emplace_back(key, std::move(value));
        _index.emplace(key, std::prev(_entries.end()));
        while (_entries.size() > _capacity) {
            _index.erase(_entries.front().first);
            _entries.pop_front();
        }
    }

    // Leaves the order of use alone.
    bool containsKey(const K& key) const { return _index.find(key) != _index.end(); }

    std::optional<V> remove(const K& key)
    {
        const auto it = _index.find(key);
        if (it == _index.end())
            return std::nullopt;
        std::optional<V> removed(std::move(it->second->second));
        _entries.erase(it->second);
        _index.erase(it);
        return removed;
    }

    // Least recently used first.
    std::vector<V> values() const
    {
        std::vector<V> out;
        out.reserve(_entries.size());
        for (const auto& entry : _entries)
            out.push_back(entry.second);
        return out;
    }

    // The entries in order of use, least recently used first.
    std::vector<std::pair<K, V>> toMap() const { return {_entries.begin(), _entries.end()}; }

    std::size_t length() const { return _entries.size(); }
    void clear()
    {
        _index.clear();
        _entries.clear();
    }

private:
    using Entries = std::list<std::pair<K, V>>;
    std::size_t _capacity;
    Entries _entries;
    std::unordered_map<K, typename Entries::iterator, Hash> _index;
};

} // namespace tolvik
