#pragma once

// Internal to the state layer: a set of pointers that adds, drops and finds in
// constant time and walks in the order of adding (delivery order follows it).

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace tolvik::detail {

template <typename T>
class EdgeSet
{
public:
    bool contains(T* item) const { return _index.contains(item); }
    bool empty() const { return _index.empty(); }
    std::size_t size() const { return _index.size(); }

    bool insert(T* item)
    {
        if (!_index.emplace(item, _slots.size()).second)
            return false;
        _slots.push_back(item);
        return true;
    }

    bool erase(T* item)
    {
        const auto it = _index.find(item);
        if (it == _index.end())
            return false;
        _slots[it->second] = nullptr;
        _index.erase(it);
        ++_holes;
        if (_index.empty()) {
            clear();
        } else if (_holes > 8 && _holes * 2 > _slots.size()) {
            compact();
        }
        return true;
    }

    void clear()
    {
        _slots.clear();
        _index.clear();
        _holes = 0;
    }

    // The members in the order they were added (a copy: safe to change the set meanwhile).
    std::vector<T*> items() const
    {
        std::vector<T*> out;
        out.reserve(_index.size());
        for (T* item : _slots) {
            if (item)
                out.push_back(item);
        }
        return out;
    }

    template <typename F>
    void forEach(F&& fn) const
    {
        for (T* item : _slots) {
            if (item)
                fn(item);
        }
    }

private:
    void compact()
    {
        std::size_t next = 0;
        for (T* item : _slots) {
            if (!item)
                continue;
            _index[item] = next;
            _slots[next++] = item;
        }
        _slots.resize(next);
        _holes = 0;
    }

    std::vector<T*> _slots;
    std::unordered_map<T*, std::size_t> _index;
    std::size_t _holes = 0;
};

} // namespace tolvik::detail
