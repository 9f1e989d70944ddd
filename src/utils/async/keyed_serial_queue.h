#pragma once

#include "utils/async/serial_chain.h"

#include <cstddef>
#include <map>
#include <memory>
#include <utility>

namespace tolvik {

// One SerialQueue per key: jobs of one key run one after another, jobs of
// different keys run independently. A key's chain is dropped as soon as it is
// idle, so the map holds only keys with work. Key needs operator<.
// Destroying the queue fails the jobs that have not started with CancelledError.
template<typename Key>
class KeyedSerialQueue
{
    struct Chains
    {
        std::map<Key, std::shared_ptr<detail::SerialChain>> byKey;
    };

public:
    KeyedSerialQueue() : _chains(std::make_shared<Chains>()) {}
    KeyedSerialQueue(const KeyedSerialQueue&) = delete;
    KeyedSerialQueue& operator=(const KeyedSerialQueue&) = delete;
    ~KeyedSerialQueue()
    {
        for (auto& [key, chain] : _chains->byKey)
            chain->cancel();
    }

    template<typename Job>
    [[nodiscard]] QCoro::Task<detail::SerialJobResult<Job>> enqueue(const Key& key, Job job)
    {
        auto& chain = _chains->byKey[key];
        if (!chain) {
            chain = std::make_shared<detail::SerialChain>();
            chain->setOnIdle([weakChains = std::weak_ptr<Chains>(_chains), key, idle = chain.get()] {
                auto chains = weakChains.lock();
                if (!chains)
                    return;
                auto it = chains->byKey.find(key);
                if (it != chains->byKey.end() && it->second.get() == idle)
                    chains->byKey.erase(it);
            });
        }
        chain->reserve();
        using R = detail::SerialJobResult<Job>;
        return detail::runSerialJob<R>(chain, detail::SerialJob<R>(std::move(job)));
    }

    // Keys that have queued or running work.
    std::size_t activeKeys() const { return _chains->byKey.size(); }
    bool isActive(const Key& key) const { return _chains->byKey.count(key) > 0; }

private:
    std::shared_ptr<Chains> _chains;
};

} // namespace tolvik
