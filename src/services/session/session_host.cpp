#include "services/session/session_host.h"

#include "services/account/account_cleanup.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

#include <qcoro/qcorosignal.h>

namespace tolvik {

SessionHost::SessionHost(ProcessContext& process, QObject* parent)
    : QObject(parent)
    , _process(process)
{}

SessionHost::~SessionHost()
{
    // Whoever still follows the host lets go of the session before its members go.
    if (_session) {
        std::unique_ptr<AccountSession> ending = std::move(_session);
        Q_EMIT sessionChanged(nullptr);
    }
}

ProcessContext& SessionHost::process() const
{
    return _process;
}

AccountSession* SessionHost::current() const
{
    return _session.get();
}

void SessionHost::addPartMaker(PartMaker maker)
{
    _partMakers.push_back(std::move(maker));
}

void SessionHost::setBorrower(Borrower borrower)
{
    _borrower = std::move(borrower);
}

SignInServices& SessionHost::signIn()
{
    return _signIn;
}

void SessionHost::setSignIn(SignInServices services)
{
    _signIn = std::move(services);
}

// Holds the host's turn for one begin() or end(); lets the next caller go however it ends.
class SessionHost::Turn
{
public:
    explicit Turn(SessionHost& host) : _host(host) { _host._busy = true; }
    ~Turn()
    {
        _host._busy = false;
        Q_EMIT _host.settled();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    SessionHost& _host;
};

QCoro::Task<void> SessionHost::waitForTurn()
{
    while (_busy)
        co_await qCoro(this, &SessionHost::settled);
}

QCoro::Task<AccountSession*> SessionHost::begin(SessionCredentials credentials)
{
    co_await waitForTurn();
    Turn turn(*this);
    if (_session && _session->userId() == credentials.userId) {
        co_await _session->start();
        co_return _session.get();
    }
    if (_session)
        co_await endNow();
    auto made = std::make_unique<AccountSession>(_process, std::move(credentials),
                                                 _borrower ? _borrower() : SessionBorrowed{});
    for (const PartMaker& make : _partMakers)
        make(*made);
    // Holders see the session once its database is bound to the user, never half made.
    co_await made->start();
    _session = std::move(made);
    Q_EMIT sessionChanged(_session.get());
    co_return _session.get();
}

QCoro::Task<void> SessionHost::runSlot(AccountSlot slot, AccountSlotContext context)
{
    if (_session)
        co_await _session->teardown().run(slot, context);
    co_await _process.slots.run(slot, context);
}

QCoro::Task<void> SessionHost::end()
{
    co_await waitForTurn();
    Turn turn(*this);
    co_await endNow();
}

QCoro::Task<void> SessionHost::endNow()
{
    if (!_session)
        co_return;
    // Holders built over the session are disposed before any member goes; whatever they read
    // again meanwhile finds no session, never the ending one.
    std::unique_ptr<AccountSession> ending = std::move(_session);
    Q_EMIT sessionChanged(nullptr);
    co_await ending->close();
}

} // namespace tolvik

#include "moc_session_host.cpp"
