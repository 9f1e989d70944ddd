#include "services/session/share_queue_intake.h"

#include "services/account/account_cleanup.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/session/account_session.h"

namespace tolvik {

ShareQueueIntake::ShareQueueIntake(QString stagingFolder, ConnectivitySource* connectivity)
    : _stagingFolder(std::move(stagingFolder)), _connectivity(connectivity)
{
}

ShareQueueIntake::~ShareQueueIntake()
{
    if (_removeSlots)
        _removeSlots();
}

std::unique_ptr<SharedMediaQueue> ShareQueueIntake::makeQueue() const
{
    auto queue = std::make_unique<SharedMediaQueue>(_stagingFolder);
    if (_connectivity)
        queue->setConnectivitySource(_connectivity);
    return queue;
}

QCoro::Task<void> ShareQueueIntake::start()
{
    if (!_waiting)
        _waiting = makeQueue();
    co_await _waiting->init({}, std::nullopt);
}

QCoro::Task<void> ShareQueueIntake::adopt(QString userId)
{
    // The same account bound again: its session keeps its queue.
    if (_handed && _handed->isOpen() && _handed->ownerUserId() == userId) {
        co_await _handed->adoptUser(std::move(userId));
        co_return;
    }
    if (!_waiting)
        _waiting = makeQueue();
    co_await _waiting->adoptUser(std::move(userId));
}

QCoro::Task<void> ShareQueueIntake::reopen(QString userId)
{
    const AliveGuard alive = _alive.guard();
    if (_waiting)
        co_await _waiting->detach();
    // The intake ended while the old queue closed: no queue opens for the next account.
    if (!alive)
        co_return;
    _waiting = makeQueue();
    co_await _waiting->init({}, std::move(userId));
}

void ShareQueueIntake::registerAccountSlots(AccountSlots& slots)
{
    if (_removeSlots)
        _removeSlots();
    const auto removeAdopt = slots.add(AccountSlot::ShareQueueAdopt, [this](AccountSlotContext context) -> QCoro::Task<void> {
        if (context.newUserId)
            co_await adopt(*context.newUserId);
    });
    const auto removeReopen = slots.add(AccountSlot::ShareQueueReopen, [this](AccountSlotContext context) -> QCoro::Task<void> {
        if (context.newUserId)
            co_await reopen(*context.newUserId);
    });
    _removeSlots = [removeAdopt, removeReopen] {
        removeAdopt();
        removeReopen();
    };
}

void ShareQueueIntake::handTo(AccountSession& session)
{
    std::unique_ptr<SharedMediaQueue> queue = std::move(_waiting);
    // Opened for another account (a binding that did not end in this session): not this one's.
    if (queue && queue->ownerUserId() && *queue->ownerUserId() != session.userId())
        queue.reset();
    if (!queue)
        queue = makeQueue();
    _handed = &SharedMediaQueue::handTo(session, std::move(queue));
}

} // namespace tolvik
