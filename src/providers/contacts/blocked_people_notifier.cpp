#include "providers/contacts/blocked_people_notifier.h"

#include "services/users/blocked_people_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

BlockedPeopleNotifier::BlockedPeopleNotifier(std::optional<QString> ownerId, BlockedPeopleService* service,
                                             RestoreDirectChat restoreDirectChat)
    : StateNotifier(BlockedPeopleState{})
    , _ownerId(std::move(ownerId))
    , _service(service)
    , _restoreDirectChat(std::move(restoreDirectChat))
{
    build();
}

BlockedPeopleNotifier::BlockedPeopleNotifier(std::optional<QString> ownerId, std::unique_ptr<BlockedPeopleService> own,
                                             RestoreDirectChat restoreDirectChat)
    : StateNotifier(BlockedPeopleState{})
    , _ownerId(std::move(ownerId))
    , _own(std::move(own))
    , _service(_own.get())
    , _restoreDirectChat(std::move(restoreDirectChat))
{
    build();
}

BlockedPeopleNotifier::~BlockedPeopleNotifier() = default;

void BlockedPeopleNotifier::setOwner(std::optional<QString> ownerId)
{
    if (ownerId == _ownerId)
        return;
    _ownerId = std::move(ownerId);
    build();
}

bool BlockedPeopleNotifier::isCurrent(quint64 generation, const std::optional<QString>& owner) const
{
    return !isDisposed() && generation == _generation && owner == _ownerId;
}

void BlockedPeopleNotifier::build()
{
    const quint64 generation = ++_generation;
    if (!_ownerId || _ownerId->isEmpty()) {
        setState(BlockedPeopleState{});
        return;
    }
    if (std::optional<QList<BlockedPerson>> cached = _service->readCache(*_ownerId)) {
        setState(BlockedPeopleState{false, std::nullopt, std::move(*cached)});
        spawn(load(generation, true), "blocked.refreshQuietly");
        return;
    }
    setState(BlockedPeopleState{true, std::nullopt, {}});
    spawn(load(generation, false), "blocked.load");
}

QCoro::Task<void> BlockedPeopleNotifier::load(quint64 generation, bool quiet)
{
    QPointer<BlockedPeopleNotifier> self(this);
    const std::optional<QString> owner = _ownerId;
    BlockedPeopleService* service = _service;
    QList<BlockedPerson> people;
    try {
        people = co_await service->listBlocked();
        service->writeCache(*owner, people);
    } catch (const std::exception& error) {
        // A quiet refresh leaves the cached list as it is.
        if (!quiet && self && self->isCurrent(generation, owner))
            self->setState(BlockedPeopleState{false, QString::fromUtf8(error.what()), {}});
        co_return;
    }
    if (self && self->isCurrent(generation, owner))
        self->setState(BlockedPeopleState{false, std::nullopt, std::move(people)});
}

QCoro::Task<void> BlockedPeopleNotifier::retry()
{
    if (!_ownerId)
        co_return;
    const quint64 generation = ++_generation;
    setState(BlockedPeopleState{true, std::nullopt, {}});
    co_await load(generation, false);
}

QCoro::Task<void> BlockedPeopleNotifier::unblock(QString userId)
{
    QList<BlockedPerson> people = state().people;
    const auto found = std::find_if(people.cbegin(), people.cend(),
                                    [&](const BlockedPerson& p) { return p.userId == userId; });
    if (found == people.cend())
        co_return;
    const qsizetype position = found - people.cbegin();
    const BlockedPerson person = *found;
    people.removeAt(position);
    setState(BlockedPeopleState{false, std::nullopt, std::move(people)});

    QPointer<BlockedPeopleNotifier> self(this);
    const quint64 generation = _generation;
    const std::optional<QString> owner = _ownerId;
    BlockedPeopleService* service = _service;
    try {
        co_await service->unblock(userId);
    } catch (...) {
        if (self && self->isCurrent(generation, owner)) {
            QList<BlockedPerson> now = self->state().people;
            const bool back = std::any_of(now.cbegin(), now.cend(),
                                          [&](const BlockedPerson& p) { return p.userId == userId; });
            if (!back) {
                now.insert(std::min<qsizetype>(position, now.size()), person);
                self->setState(BlockedPeopleState{false, std::nullopt, std::move(now)});
            }
        }
        throw;
    }
    if (!self || !self->isCurrent(generation, owner))
        co_return;
    service->writeCache(*owner, self->state().people);
    if (self->_restoreDirectChat) {
        spawn([](RestoreDirectChat restore, QString id) -> QCoro::Task<void> {
            try {
                co_await restore(id);
            } catch (const std::exception&) {
            }
        }(self->_restoreDirectChat, userId), "blocked.restoreDirectChat");
    }
}


} // namespace tolvik
