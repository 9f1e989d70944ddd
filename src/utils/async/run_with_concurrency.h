#pragma once

#include <qcoro/qcorotask.h>

#include <QList>

#include <functional>
#include <utility>
#include <vector>

namespace tolvik {

// Runs every job with at most `limit` running at once, started in list order;
// finishes when all have. When jobs fail, it fails with the first failure,
// after all of them have finished.
[[nodiscard]] QCoro::Task<void> runJobsWithConcurrency(std::vector<std::function<QCoro::Task<void>()>> jobs, int limit);

template<typename Item, typename Fn>
[[nodiscard]] QCoro::Task<void> runWithConcurrency(const QList<Item>& items, Fn task, int limit = 3)
{
    std::vector<std::function<QCoro::Task<void>()>> jobs;
    jobs.reserve(items.size());
    for (const Item& item : items)
        jobs.push_back([task, item]() { return task(item); });
    return runJobsWithConcurrency(std::move(jobs), limit);
}

} // namespace tolvik
