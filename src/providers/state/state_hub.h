#pragma once

// Internal to the state layer: the per-thread queue that delivers change
// notifications in dependency order, and the stack of providers being built.

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QObject;

namespace tolvik {

class StateNotifierBase;

namespace detail {

struct ProviderEntry;

class StateHub
{
public:
    StateHub();
    ~StateHub();
    StateHub(const StateHub&) = delete;
    StateHub& operator=(const StateHub&) = delete;

    // The hub of the calling thread.
    static StateHub& current();

    // Queues a holder for delivery (no-op if queued already). Never delivers.
    void enqueue(StateNotifierBase* notifier);
    void dequeue(StateNotifierBase* notifier);
    // Delivers everything queued unless a batch is open or a delivery runs already.
    void flushIfIdle();

    void beginBatch() { ++_batchDepth; }
    void endBatch();
    // Closes a batch without delivering now; delivery follows on the next event-loop turn.
    void endBatchLater();
    // Holds deliveries until control returns to the event loop.
    void holdUntilNextTurn();
    // Runs `fn` before any listener hears of the changes held back now: at
    // once when nothing is held back, else just before the next delivery.
    // For a write that must land before the change is told but need only
    // happen once per held change (a store written once a turn).
    void runBeforeNextDelivery(std::function<void()> fn);
    bool isBatching() const { return _batchDepth > 0; }

    quint64 nextSequence() { return ++_sequence; }

    // What dependency tracking did, for tests that check a refresh's cost.
    struct Counters
    {
        quint64 edgeChanges = 0;         // dependency edges added or dropped
        quint64 subscriptionChanges = 0; // computed values' subscriptions made or cut
        quint64 postedCalls = 0;         // calls posted to a later turn
    };
    Counters counters;

    // Providers whose factory or computation is running, innermost last.
    std::vector<ProviderEntry*> readers;

private:
    void postFlush();
    void runBeforeDelivery();
    QObject* turnContext();

    std::map<std::pair<int, quint64>, StateNotifierBase*> _pending; // by (rank, order)
    std::vector<std::function<void()>> _beforeDelivery;
    quint64 _order = 0;
    quint64 _sequence = 0;
    int _batchDepth = 0;
    bool _flushing = false;
    bool _turnHeld = false;
    bool _flushPosted = false;
    std::unique_ptr<QObject> _turnContext;
};

// An auto-dispose member may have lost its last holder: check on the next turn.
void entryMayBeUnheld(ProviderEntry* entry);
// A computed value is about to read its sources again: edges it reads again
// stay, the others go when it is done (endRereading).
void beginRereading(ProviderEntry* entry);
void endRereading(ProviderEntry* entry);

// Reads made while a scope lives are dependencies of `entry` (nullptr: no change).
class ReaderScope
{
public:
    explicit ReaderScope(ProviderEntry* entry);
    ~ReaderScope();
    ReaderScope(const ReaderScope&) = delete;
    ReaderScope& operator=(const ReaderScope&) = delete;

private:
    bool _pushed = false;
};

// A delivery pass hides the readers stack so listeners' reads are not taken
// for dependencies of whatever provider happened to be under construction.
class ReadersHidden
{
public:
    ReadersHidden();
    ~ReadersHidden();
    ReadersHidden(const ReadersHidden&) = delete;
    ReadersHidden& operator=(const ReadersHidden&) = delete;

private:
    std::vector<ProviderEntry*> _saved;
};

} // namespace detail
} // namespace tolvik
