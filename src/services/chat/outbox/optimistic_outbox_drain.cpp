#include "services/chat/outbox/outbox_core.h"

#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/sync/i_message_source.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"

#include <algorithm>

namespace tolvik::detail {

bool outboxIsWithheld(const std::exception_ptr& error)
{
    return failureAs<SendWithheldException>(error) != nullptr;
}

QCoro::Task<void> outboxTracked(OutboxSharedPtr held, QString id, std::function<QCoro::Task<void>()> work)
{
    OutboxShared& shared = *held;
    auto signal = std::make_shared<Completer<void>>();
    shared.attempts[id].push_back(signal);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto it = shared.attempts.find(id); it != shared.attempts.end()) {
        std::erase(it.value(), signal);
        if (it->empty())
            shared.attempts.erase(it);
    }
    signal->complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> outboxLanding(OutboxSharedPtr shared, QString id, std::function<QCoro::Task<void>()> work)
{
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        shared->landed.insert(id);
        co_return;
    }
    if (classifyOutboxError(failure) == OutboxErrorKind::duplicate)
        shared->landed.insert(id);
    std::rethrow_exception(failure);
}

QCoro::Task<void> outboxAttempt(OutboxSharedPtr shared, QString id, std::function<QCoro::Task<void>()> work)
{
    std::function<QCoro::Task<void>()> landing = [shared, id, work = std::move(work)]() {
        return outboxLanding(shared, id, work);
    };
    co_await outboxTracked(shared, id, std::move(landing));
}

QCoro::Task<void> outboxWaitAttempts(OutboxSharedPtr shared, QString id)
{
    const auto& attempts = shared->attempts;
    const auto it = attempts.find(id);
    if (it == attempts.end())
        co_return;
    const std::vector<OutboxSignal> pending = it.value();
    for (const OutboxSignal& signal : pending)
        co_await signal->task();
}

QCoro::Task<void> outboxDropCopies(OutboxSharedPtr shared, QString id)
{
    const bool landed = shared->landed.contains(id);
    // A copy: the call may outlive a replacement of the hook.
    const OutboxRegistry::DropCopies drop = shared->dropCopies ? shared->dropCopies : shared->defaultDropCopies;
    if (drop)
        co_await drop(id, landed);
}

void OutboxCore::completeWaiter(const QString& id)
{
    if (const auto waiter = _attemptedWaiters.take(id))
        waiter->complete();
}

void OutboxCore::callSent(const ChatMessage& message)
{
    // A copy: the handler may release the outbox, which clears the callbacks.
    const auto onSent = _callbacks.onSent;
    if (!onSent)
        return;
    try {
        onSent(message);
    } catch (...) {
        outboxLogIgnored("reporting a sent message", std::current_exception());
    }
}

void OutboxCore::callFailed(const ChatMessage& message, std::exception_ptr error)
{
    const auto onFailed = _callbacks.onFailed;
    if (!onFailed)
        return;
    try {
        onFailed(message, error);
    } catch (...) {
        outboxLogIgnored("reporting a failed message", std::current_exception());
    }
}

QCoro::Task<void> OutboxCore::afterLanded(QString id)
{
    auto self = shared_from_this();
    // A released or cleared instance writes no snapshot, but the row of a
    // message the backend holds must still leave the file.
    if (_ended || _released)
        co_await saveRemoval(id);
    else
        co_await persist();
}

QCoro::Task<void> OutboxCore::drain()
{
    auto self = shared_from_this();
    co_await ready();
    if (_draining)
        co_return;
    _draining = true;
    bool retryWanted = false;
    std::optional<qint64> retryAfter;
    bool stopped = false;
    std::exception_ptr unexpected;
    // The snapshots after landed sends: the next send goes while one is written, and the sends
    // landing meanwhile share the next (a crash before it only sends again what the backend
    // then answers as already held).
    std::vector<QCoro::Task<void>> landings;
    try {
        if (_snapshotOwed && !_released)
            co_await persist();
        while (!retryWanted && !stopped) {
            std::vector<OutboxEntry> pass;
            std::copy_if(_entries.begin(), _entries.end(), std::back_inserter(pass),
                         [](const OutboxEntry& e) { return e.isLive(); });
            if (pass.empty())
                break;
            bool didSomething = false;
            for (const OutboxEntry& queued : pass) {
                const QString id = queued.id;
                if (_released || _shared->isBlocked(id) || !hasEntry(id))
                    continue;
                ChatMessage attemptMessage = queued.message;
                if (const OutboxEntry* current = firstWithId(id); current && current->retryCount > 0)
                    attemptMessage.retryCount = current->retryCount;

                const std::weak_ptr<OutboxCore> weak = self;
                SendPermit permit;
                permit.ownerUserId = _userId;
                permit.maySend = [weak, id] {
                    const auto core = weak.lock();
                    return core && !core->_released && !core->_shared->isBlocked(id) && core->hasEntry(id);
                };
                permit.isRefused = [weak] {
                    const auto core = weak.lock();
                    return !core || core->_released;
                };
                auto sent = std::make_shared<std::optional<ChatMessage>>();
                std::exception_ptr failure;
                std::function<QCoro::Task<void>()> sendIt = [source = _source, attemptMessage, permit,
                                                              sent]() -> QCoro::Task<void> {
                    sent->emplace(co_await source->send(attemptMessage, permit));
                };
                try {
                    co_await outboxAttempt(_shared, id, std::move(sendIt));
                } catch (...) {
                    failure = std::current_exception();
                }
                didSomething = true;

                if (!failure) {
                    removeAllWithId(id);
                    ChatMessage::Changes reset;
                    reset.retryCount = 0;
                    callSent(sent->value().copyWith(reset));
                    completeWaiter(id);
                    landings.push_back(afterLanded(id));
                    continue;
                }
                if (outboxIsWithheld(failure)) {
                    // Another account is signed in, or sending is not allowed
                    // now: the entry waits, untouched, for the next trigger.
                    if (!_released && !_shared->isBlocked(id) && hasEntry(id)) {
                        stopped = true;
                        break;
                    }
                    continue;
                }
                switch (classifyOutboxError(failure)) {
                case OutboxErrorKind::duplicate:
                    removeAllWithId(id);
                    callSent(queued.message);
                    completeWaiter(id);
                    landings.push_back(afterLanded(id));
                    break;
                case OutboxErrorKind::transient: {
                    if (OutboxEntry* entry = firstWithId(id))
                        ++entry->retryCount;
                    if (!_released)
                        co_await persist();
                    if (!_released) {
                        outboxReportQueuedOffline(id, liveCount(), queued.message.roomId.value_or(QString()));
                        // Only the message source's refusals carry a retry-after.
                        if (const BackendHttpException* http = failureAs<BackendHttpException>(failure))
                            retryAfter = http->retryAfterMs();
                        retryWanted = true;
                    }
                    break;
                }
                case OutboxErrorKind::permanent: {
                    ChatMessage failedMessage = queued.message;
                    if (OutboxEntry* entry = firstWithId(id)) {
                        ++entry->retryCount;
                        entry->failed = true;
                        failedMessage = entry->message;
                    }
                    if (!_released)
                        co_await persist();
                    callFailed(failedMessage, failure);
                    completeWaiter(id);
                    break;
                }
                }
                if (retryWanted)
                    break; // the rest wait for the retry, so order is kept
            }
            if (!didSomething)
                break;
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    for (QCoro::Task<void>& landing : landings) {
        try {
            co_await std::move(landing);
        } catch (...) {
            if (!unexpected)
                unexpected = std::current_exception();
        }
    }
    _draining = false;
    const auto waiters = std::exchange(_attemptedWaiters, {});
    for (const OutboxSignal& waiter : waiters)
        waiter->complete();
    if (const auto onRetryNeeded = _callbacks.onRetryNeeded; retryWanted && onRetryNeeded) {
        try {
            onRetryNeeded(retryAfter);
        } catch (...) {
            outboxLogIgnored("asking for a retry", std::current_exception());
        }
    }
    if (unexpected)
        std::rethrow_exception(unexpected);
}

QCoro::Task<void> OutboxCore::attempted(QString id)
{
    auto self = shared_from_this();
    const bool live = std::any_of(_entries.begin(), _entries.end(),
                                  [&](const OutboxEntry& e) { return e.id == id && e.isLive(); });
    if (!_draining || !live)
        co_return;
    OutboxSignal& waiter = _attemptedWaiters[id];
    if (!waiter)
        waiter = std::make_shared<Completer<void>>();
    const OutboxSignal held = waiter;
    co_await held->task();
}

void OutboxCore::armWatchdog()
{
    if (_released || liveCount() == 0)
        return;
    if (!_watchdog.isActive()) {
        const std::weak_ptr<OutboxCore> weak = shared_from_this();
        _watchdog = Scheduler::instance().periodic(15000, [weak] {
            if (const auto core = weak.lock())
                core->sweepStuck();
        });
    }
    sweepStuck();
}

bool OutboxCore::markStuckOnce(const QString& id)
{
    if (_stuckReported.contains(id))
        return false;
    _stuckReported.insert(id);
    _stuckOrder.push_back(id);
    if (_stuckOrder.size() > 500) {
        _stuckReported.remove(_stuckOrder.front());
        _stuckOrder.pop_front();
    }
    return true;
}

void OutboxCore::sweepStuck()
{
    if (liveCount() == 0) {
        _watchdog.cancel();
        _watchdog = TimerHandle();
        return;
    }
    const Instant now = Clock::instance().now();
    for (const OutboxEntry& entry : _entries) {
        if (!entry.isLive() || entry.ageUnknown)
            continue;
        const qint64 age = std::max<qint64>(0, now.millisSince(entry.message.createdAt));
        if (age >= 60000 && markStuckOnce(entry.id))
            outboxTraceStuck(entry.id, entry.message.roomId.value_or(QString()), age, entry.retryCount + 1);
    }
}

} // namespace tolvik::detail

namespace tolvik {

QCoro::Task<void> OutboxRegistry::sendCopyErased(QString id, std::optional<QString> ownerUserId, qint64 epoch,
                                                 std::function<QCoro::Task<bool>()> stillWanted,
                                                 std::function<QCoro::Task<void>(SendPermit)> send)
{
    const std::shared_ptr<detail::OutboxShared> shared = _shared;
    const std::weak_ptr<detail::OutboxShared> weak = shared;
    SendPermit permit;
    permit.ownerUserId = ownerUserId.value_or(QString());
    permit.maySend = [weak, id, epoch] {
        const auto marks = weak.lock();
        return marks && marks->releaseEpoch == epoch && !marks->isBlocked(id) && !marks->landed.contains(id);
    };
    permit.isRefused = [weak, epoch] {
        const auto marks = weak.lock();
        return !marks || marks->releaseEpoch != epoch;
    };
    permit.preSendCheck = std::move(stillWanted);
    std::function<QCoro::Task<void>()> sendIt = [send = std::move(send), permit]() { return send(permit); };
    std::exception_ptr failure;
    try {
        co_await detail::outboxAttempt(shared, id, std::move(sendIt));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (detail::outboxIsWithheld(failure) && shared->landed.contains(id))
        co_await detail::outboxDropCopies(shared, id);
    std::rethrow_exception(failure);
}

QCoro::Task<void> OutboxRegistry::queueCopy(QString id, std::function<QCoro::Task<void>()> work)
{
    const std::shared_ptr<detail::OutboxShared> shared = _shared;
    std::function<QCoro::Task<void>()> inTurn = [shared, id, work = std::move(work)]() -> QCoro::Task<void> {
        if (shared->isBlocked(id))
            co_return;
        if (shared->landed.contains(id)) {
            co_await detail::outboxDropCopies(shared, id);
            co_return;
        }
        co_await work();
    };
    co_await detail::outboxInTurn(*shared, id, std::move(inTurn));
}

QCoro::Task<void> OutboxRegistry::copyInDrain(QString id, std::function<QCoro::Task<void>()> work)
{
    if (_shared->turns.isActive(id))
        co_return;
    co_await queueCopy(std::move(id), std::move(work));
}

} // namespace tolvik
