#include "providers/state/window_owners.h"

#include "providers/state/state_container.h"
#include "platform/host_channels.h"
#include "platform/secure_store.h"
#include "services/account/account_cleanup.h"
#include "services/analytics/analytics.h"
#include "services/http/http_transport.h"
#include "services/notifications/entry_trace.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QDir>
#include <QTemporaryDir>

namespace tolvik {

const Provider<AccountSessionNotifier> accountSessionProvider{
    "accountSessionProvider",
    [](StateContainer& container) { return std::make_unique<AccountSessionNotifier>(container.session()); }};

namespace {

// A container made without owners (a gallery, a screen under test) has no process context of
// its own: its account of nobody stands over the process's infrastructure, never an account's.
ProcessContext noAccountProcessInfrastructure(AccountSlots& slots)
{
    return ProcessContext{Clock::instance(),        Scheduler::instance(),  Preferences::instance(),
                          HttpTransport::instance(), HostChannels::instance(), SecureStore::instance(),
                          Analytics::instance(),     cpuPool(),              nullptr,
                          nullptr,                   slots,                  SessionFolders{},
                          &EntryTrace::instance()};
}

} // namespace

// The members read the process context by reference: it lives beside them, with their folders.
struct NoAccountNotifier::Parts
{
    explicit Parts(ProcessContext* process)
        : context(process ? *process : noAccountProcessInfrastructure(slots))
    {
        const QString root = folder.isValid() ? folder.path() : QDir::tempPath();
        context.folders.chatDatabaseFile = [](const QString&) { return QStringLiteral(":memory:"); };
        context.folders.mediaCacheRoot = [root](const QString&) -> QString { return root + QStringLiteral("/media"); };
        context.folders.outboxFolder = [root](const QString&) -> QString { return root + QStringLiteral("/outbox"); };
        SessionCredentials nobody;
        nobody.currentToken = [] { return std::optional<QString>(); };
        nobody.freshToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        session = std::make_unique<AccountSession>(context, std::move(nobody));
    }

    AccountSlots slots; // never run: nobody signs out of this account
    QTemporaryDir folder;
    ProcessContext context;
    std::unique_ptr<AccountSession> session;
};

NoAccountNotifier::NoAccountNotifier(ProcessContext* process)
    : StateNotifier(nullptr)
    , _parts(std::make_shared<Parts>(process))
{
    setState(_parts->session.get());
}

namespace {

QCoro::Task<void> noAccountClose(std::shared_ptr<NoAccountNotifier::Parts> parts)
{
    co_await parts->session->close();
}

} // namespace

// The database's thread may still work for the account of nobody (a boot read in flight): it
// closes first, and the parts go once it has.
NoAccountNotifier::~NoAccountNotifier()
{
    spawn(noAccountClose(std::move(_parts)), "close the account of nobody");
}

const Provider<NoAccountNotifier> noAccountProvider{
    "noAccountProvider",
    [](StateContainer& container) { return std::make_unique<NoAccountNotifier>(container.process()); }};

AccountSession* sessionOrNoAccount(StateContainer& container)
{
    if (AccountSession* session = container.read(accountSessionProvider).state())
        return session;
    return container.read(noAccountProvider).state();
}

Clock& windowClock(StateContainer& container)
{
    return sessionOrNoAccount(container)->process().clock;
}

Scheduler& windowScheduler(StateContainer& container)
{
    return sessionOrNoAccount(container)->process().scheduler;
}

Clock* windowProcessClock(const StateContainer& container)
{
    ProcessContext* process = container.process();
    return process ? &process->clock : nullptr;
}

Scheduler* windowProcessScheduler(const StateContainer& container)
{
    ProcessContext* process = container.process();
    return process ? &process->scheduler : nullptr;
}

Instant windowNow(const StateContainer& container)
{
    const Clock* clock = windowProcessClock(container);
    return clock ? clock->now() : Instant();
}

ThemeController* windowThemes(const StateContainer& container)
{
    ProcessContext* process = container.process();
    return process ? process->theme : nullptr;
}

WebEditorHosting* windowWebEditors(const StateContainer& container)
{
    ProcessContext* process = container.process();
    return process ? process->webEditors : nullptr;
}

QMetaObject::Connection onWindowSessionChanged(StateContainer& container, QObject* context,
                                               std::function<void()> changed)
{
    SessionHost* host = container.sessionHost();
    if (!host)
        return {};
    return QObject::connect(host, &SessionHost::sessionChanged, context, std::move(changed));
}

} // namespace tolvik
