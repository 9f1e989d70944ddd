#include "providers/state/state_hub.h"

#include "providers/state/state_error.h"
#include "providers/state/state_notifier.h"
#include "utils/logging/logging.h"

#include <QObject>

namespace tolvik::detail {

namespace {
// A listener that keeps changing what it listens to never settles; stop it
// loudly instead of spinning forever.
constexpr quint64 kStateHubMaxDeliveriesPerFlush = 1'000'000;
} // namespace

StateHub::StateHub() = default;

StateHub::~StateHub()
{
    // Queued holders outlive nothing: they dequeue themselves when destroyed.
    for (auto& [key, notifier] : _pending)
        notifier->_pendingOrder = 0;
}

StateHub& StateHub::current()
{
    thread_local StateHub hub;
    return hub;
}

void StateHub::enqueue(StateNotifierBase* notifier)
{
    if (notifier->_pendingOrder != 0)
        return;
    notifier->_pendingOrder = ++_order;
    notifier->_pendingRank = notifier->_rank;
    _pending.emplace(std::make_pair(notifier->_pendingRank, notifier->_pendingOrder), notifier);
}

void StateHub::dequeue(StateNotifierBase* notifier)
{
    if (notifier->_pendingOrder == 0)
        return;
    _pending.erase(std::make_pair(notifier->_pendingRank, notifier->_pendingOrder));
    notifier->_pendingOrder = 0;
}

void StateHub::runBeforeNextDelivery(std::function<void()> fn)
{
    if (!fn)
        return;
    if (_batchDepth == 0 && !_flushing) {
        fn();
        return;
    }
    _beforeDelivery.push_back(std::move(fn));
    // Held by a turn or a batch: its end flushes. During a delivery: the loop runs it next.
}

void StateHub::runBeforeDelivery()
{
    while (!_beforeDelivery.empty()) {
        std::vector<std::function<void()>> due;
        due.swap(_beforeDelivery);
        for (std::function<void()>& fn : due) {
            try {
                fn();
            } catch (...) {
                // One failed write must not keep the others or the delivery back.
                logCaughtFailure(logCategory("state"), "a write before delivery");
            }
        }
    }
}

void StateHub::flushIfIdle()
{
    if (_batchDepth > 0 || _flushing || (_pending.empty() && _beforeDelivery.empty()))
        return;
    struct FlushGuard
    {
        bool& flag;
        explicit FlushGuard(bool& f) : flag(f) { flag = true; }
        ~FlushGuard() { flag = false; }
    } guard(_flushing);
    ReadersHidden hidden;
    quint64 delivered = 0;
    runBeforeDelivery();
    while (!_pending.empty()) {
        if (++delivered > kStateHubMaxDeliveriesPerFlush)
            throw StateUsageError("state changes do not settle: listeners keep changing what they listen to");
        auto first = _pending.begin();
        StateNotifierBase* notifier = first->second;
        _pending.erase(first);
        notifier->_pendingOrder = 0;
        notifier->deliver();
        // A listener's write queued for before the next delivery lands first.
        runBeforeDelivery();
    }
}

void StateHub::endBatch()
{
    if (_batchDepth > 0)
        --_batchDepth;
    flushIfIdle();
}

void StateHub::endBatchLater()
{
    if (_batchDepth > 0)
        --_batchDepth;
    postFlush();
}

void StateHub::holdUntilNextTurn()
{
    if (_turnHeld)
        return;
    _turnHeld = true;
    ++_batchDepth;
    ++counters.postedCalls;
    QMetaObject::invokeMethod(turnContext(), [this] {
        _turnHeld = false;
        endBatch();
    }, Qt::QueuedConnection);
}

void StateHub::postFlush()
{
    if (_flushPosted)
        return;
    _flushPosted = true;
    ++counters.postedCalls;
    QMetaObject::invokeMethod(turnContext(), [this] {
        _flushPosted = false;
        flushIfIdle();
    }, Qt::QueuedConnection);
}

QObject* StateHub::turnContext()
{
    // Lives on this thread; queued calls die with it.
    if (!_turnContext)
        _turnContext = std::make_unique<QObject>();
    return _turnContext.get();
}

ReaderScope::ReaderScope(ProviderEntry* entry)
{
    if (entry) {
        StateHub::current().readers.push_back(entry);
        _pushed = true;
    }
}

ReaderScope::~ReaderScope()
{
    if (_pushed)
        StateHub::current().readers.pop_back();
}

ReadersHidden::ReadersHidden()
{
    _saved.swap(StateHub::current().readers);
}

ReadersHidden::~ReadersHidden()
{
    StateHub::current().readers.swap(_saved);
}

} // namespace tolvik::detail
