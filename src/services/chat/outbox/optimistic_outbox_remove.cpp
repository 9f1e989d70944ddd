#include "services/chat/outbox/outbox_core.h"

#include "services/auth_http/send_withheld_exception.h"
#include "utils/async/spawn.h"

#include <algorithm>

namespace tolvik::detail {

namespace {

// A delete request for the id while `work` runs; keeping compares tickets with it.
template<typename T>
[[nodiscard]] QCoro::Task<T> outboxAsDelete(OutboxSharedPtr held, QString id, std::function<QCoro::Task<T>()> work)
{
    OutboxShared& shared = *held;
    const qint64 ticket = ++shared.ticket;
    shared.deleting[id].insert(ticket);
    std::exception_ptr failure;
    std::optional<StoredValue<T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work();
            value.emplace();
        } else {
            value.emplace(co_await work());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto it = shared.deleting.find(id); it != shared.deleting.end()) {
        it->erase(ticket);
        if (it->empty())
            shared.deleting.erase(it);
    }
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*value);
}

// Waits until no work of the id holds its turn, then drains.
QCoro::Task<void> outboxDrainAfterTurns(std::shared_ptr<OutboxCore> core, QString id)
{
    const OutboxSharedPtr shared = core->_shared;
    auto& turns = shared->turns;
    while (turns.isActive(id)) {
        std::function<QCoro::Task<void>()> nothing = []() -> QCoro::Task<void> { co_return; };
        co_await turns.enqueue(id, std::move(nothing));
    }
    co_await core->drain();
}

// Runs `work` in the id's turn; when it fails, a drain follows once the turns
// are over, so a sendable entry never waits for an unrelated trigger.
template<typename T>
[[nodiscard]] QCoro::Task<T> outboxRemoving(std::shared_ptr<OutboxCore> core, QString id,
                                            std::function<QCoro::Task<T>()> work)
{
    std::exception_ptr failure;
    std::optional<StoredValue<T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await outboxInTurn(*core->_shared, id, work);
            value.emplace();
        } else {
            value.emplace(co_await outboxInTurn(*core->_shared, id, work));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        spawn(outboxDrainAfterTurns(core, id), "outbox drain after a failed removal");
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*value);
}

} // namespace

QCoro::Task<void> OutboxCore::asRemoval(std::function<QCoro::Task<void>()> work)
{
    auto self = shared_from_this();
    OutboxShared& shared = *_shared;
    auto signal = std::make_shared<Completer<void>>();
    shared.removals[key()].push_back(signal);
    _ownRemovals.push_back(signal);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto it = shared.removals.find(key()); it != shared.removals.end()) {
        std::erase(it->second, signal);
        if (it->second.empty())
            shared.removals.erase(it);
    }
    std::erase(_ownRemovals, signal);
    signal->complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> OutboxCore::drop(QString id)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<void>()> work = [self, id]() -> QCoro::Task<void> {
        OutboxShared& shared = *self->_shared;
        shared.withdrawing.insert(id);
        try {
            co_await outboxDropCopies(self->_shared, id);
        } catch (...) {
            shared.withdrawing.remove(id);
            throw;
        }
        shared.gone.insert(id);
        shared.withdrawing.remove(id);
        if (!self->_released) {
            const OutboxEntry* entry = self->firstWithId(id);
            outboxReportDiscarded(id, entry ? entry->message.roomId.value_or(QString()) : QString());
        }
        self->removeAllWithId(id);
        co_await self->saveRemoval(id);
    };
    co_await asRemoval(std::move(work));
}

QCoro::Task<void> OutboxCore::removeInTurn(QString id)
{
    auto self = shared_from_this();
    co_await ready();
    if (_released)
        throw OutboxEndedException();
    if (_unreadable)
        throw OutboxUnreadableException();
    co_await drop(id);
}

QCoro::Task<void> OutboxCore::remove(QString id)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<void>()> work = [self, id]() {
        return outboxRemoving<void>(self, id, [self, id]() { return self->removeInTurn(id); });
    };
    co_await outboxAsDelete<void>(_shared, id, std::move(work));
}

// 1 yes, 0 no, -1 not yet (an attempt is in flight).
QCoro::Task<int> OutboxCore::cancelCheck(QString id, std::shared_ptr<std::optional<std::vector<OutboxEntry>>> snapshot,
                                         bool waited)
{
    auto self = shared_from_this();
    co_await ready();
    if (_released)
        co_return 0;
    if (_unreadable)
        throw OutboxUnreadableException();
    if (!*snapshot) {
        std::vector<OutboxEntry> withId;
        std::copy_if(_entries.begin(), _entries.end(), std::back_inserter(withId),
                     [&](const OutboxEntry& e) { return e.id == id; });
        *snapshot = std::move(withId);
    }
    const OutboxShared& shared = *_shared;
    if (shared.hasAttempt(id))
        co_return -1;
    if (shared.landed.contains(id)) {
        std::function<QCoro::Task<void>()> work = [self, id]() -> QCoro::Task<void> {
            co_await outboxDropCopies(self->_shared, id);
            self->removeAllWithId(id);
            co_await self->saveRemoval(id);
        };
        co_await asRemoval(std::move(work));
        co_return 0; // on the backend: it must be deleted there
    }
    if (!waited && !(*snapshot)->empty()) {
        co_await drop(id);
        co_return 1;
    }
    co_return 0;
}

QCoro::Task<bool> OutboxCore::cancel(QString id)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<bool>()> work = [self, id]() -> QCoro::Task<bool> {
        auto snapshot = std::make_shared<std::optional<std::vector<OutboxEntry>>>();
        bool waited = false;
        for (;;) {
            std::function<QCoro::Task<int>()> check = [self, id, snapshot, waited]() {
                return self->cancelCheck(id, snapshot, waited);
            };
            const int answer = co_await outboxRemoving<int>(self, id, std::move(check));
            if (answer >= 0)
                co_return answer == 1;
            // Never drop a message while it is being sent: decide by the outcome.
            waited = true;
            co_await outboxWaitAttempts(self->_shared, id);
        }
    };
    co_return co_await outboxAsDelete<bool>(_shared, id, std::move(work));
}

QCoro::Task<void> OutboxCore::retryInTurn(QString id)
{
    auto self = shared_from_this();
    co_await ready();
    if (_released)
        co_return;
    OutboxEntry* entry = firstWithId(id);
    if (!entry)
        co_return;
    outboxReportRetried(id, entry->retryCount, entry->message.roomId.value_or(QString()));
    entry->failed = false;
    entry->retryCount = 0;
    co_await persist();
    armWatchdog();
}

QCoro::Task<void> OutboxCore::retry(QString id)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<void>()> job = [self, id]() { return self->retryInTurn(id); };
    co_await outboxInTurn(*_shared, id, std::move(job));
}

} // namespace tolvik::detail
