#pragma once

#include "utils/time/instant.h"

#include <QList>

#include <algorithm>
#include <functional>
#include <optional>

namespace tolvik {

// The items `keep` takes, newest first by the time `at` reads; items without
// a time go last, and equal times keep their list order. At most `count`.
template <typename T, typename Keep, typename At>
QList<T> newestFirst(const QList<T>& items, Keep keep, At at, int count)
{
    QList<T> kept;
    for (const T& item : items) {
        if (std::invoke(keep, item))
            kept.append(item);
    }
    std::stable_sort(kept.begin(), kept.end(), [&at](const T& a, const T& b) {
        const std::optional<Instant>& first = std::invoke(at, a);
        const std::optional<Instant>& second = std::invoke(at, b);
        if (first && second)
            return *first > *second;
        return first.has_value() && !second.has_value();
    });
    if (kept.size() > count)
        kept.resize(std::max(count, 0));
    return kept;
}

} // namespace tolvik
