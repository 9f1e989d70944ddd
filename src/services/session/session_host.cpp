#include "services/session/session_host.h"

#include "services/account/account_cleanup.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

namespace tolvik {

SessionHost::SessionHost(ProcessContext& process, QObject* parent)
    : QObject(parent)
    , _process(process)
{}

SessionHost::~SessionHost() = default;

AccountSession* SessionHost::current() const
{
    return _session.get();
}

void SessionHost::addPartMaker(PartMaker maker)
{
    _partMakers.push_back(std::move(maker));
}

QCoro::Task<AccountSession*> SessionHost::begin(SessionCredentials credentials)
{
    if (_session && _session->userId() == credentials.userId) {
        co_await _session->start();
        co_return _session.get();
    }
    if (_session)
        co_await end();
    _session = std::make_unique<AccountSession>(_process, std::move(credentials));
    for (const PartMaker& make : _partMakers)
        make(*_session);
    AccountSession* made = _session.get();
    Q_EMIT sessionChanged(made);
    co_await made->start();
    co_return made;
}

QCoro::Task<void> SessionHost::runSlot(AccountSlot slot, AccountSlotContext context)
{
    if (_session)
        co_await _session->teardown().run(slot, context);
    co_await _process.slots.run(slot, context);
}

QCoro::Task<void> SessionHost::end()
{
    if (!_session)
        co_return;
    // Holders built over the session are disposed before any member goes.
    Q_EMIT sessionChanged(nullptr);
    std::unique_ptr<AccountSession> ending = std::move(_session);
    co_await ending->close();
}

} // namespace tolvik

#include "moc_session_host.cpp"
