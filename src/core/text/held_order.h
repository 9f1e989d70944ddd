#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace tolvik {

// Keeps a live-sorted list from jumping under the pointer. While an order is
// held (`heldIds` set), items keep the positions their ids have in it; items
// whose ids are not held follow all held ones, in their fresh order. Without a
// held order the fresh order is returned. Inputs are never changed.
//
// `Container` is any sequence with size(), operator[] and push_back (std::vector,
// QList); `idOf(item)` gives the item's id as a QString.
template<typename Container, typename IdOf>
Container holdOrder(const Container& items, const std::optional<QStringList>& heldIds, IdOf idOf)
{
    if (!heldIds)
        return items;

    QHash<QString, qsizetype> heldPosition;
    heldPosition.reserve(heldIds->size());
    for (qsizetype i = 0; i < heldIds->size(); ++i)
        heldPosition.insert(heldIds->at(i), i); // a later duplicate takes the later position

    const qsizetype count = qsizetype(items.size());
    std::vector<qsizetype> rank(static_cast<std::size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        rank[std::size_t(i)] = heldPosition.value(idOf(items[i]), heldIds->size());

    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return rank[std::size_t(a)] < rank[std::size_t(b)]; });

    Container result;
    if constexpr (requires(Container c) { c.reserve(qsizetype{}); })
        result.reserve(count);
    for (const qsizetype index : order)
        result.push_back(items[index]);
    return result;
}

} // namespace tolvik
