#include "support/test_session.h"

#include "core/config/app_constants.h"
#include "services/account/account_cleanup.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/memory_session_store.h"
#include "services/auth/token_refresh.h"
#include "services/http/http_transport.h"
#include "services/link_preview/link_preview_service.h"
#include "services/notifications/entry_trace.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "services/session/session_service.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/wait_for_task.h"
#include "utils/async/cpu_pool.h"

#include <QDir>
#include <QPointer>
#include <QFileInfo>

namespace tolvik::test {

namespace {

// Signing in and out makes and closes a whole account's stores: on a loaded machine (a whole test
// run beside other builds) it takes far longer than a single request.
constexpr int kTestSessionWaitMs = 60000;

// A test's rows with web links never fetch a page.
class TestSessionLinkPreviews final : public LinkPreviewService
{
public:
    QCoro::Task<std::optional<LinkPreview>> fetchPreview(QString) override { co_return std::nullopt; }
};

void adoptTestSessionLinkPreviews(AccountSession& session)
{
    session.adopt(std::make_unique<SessionServicePart<LinkPreviewService>>(std::make_unique<TestSessionLinkPreviews>()));
}

} // namespace

TestProcessContext::TestProcessContext()
    : _slots(std::make_unique<AccountSlots>())
{
    // The process-wide transport's host rules are the process's: the stand-in is trusted once.
    AppConstants::setBackendUrl(_backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({_backend.baseUrl().toString()});
    // Sessions a SessionHost makes over this context keep their files in a folder per user.
    SessionFolders folders;
    const QString root = _root.path();
    const auto userFile = [root](const QString& userId, const QString& name) {
        return QDir(root).absoluteFilePath(userId + QLatin1Char('/') + name);
    };
    folders.chatDatabaseFile = [userFile](const QString& userId) {
        QDir().mkpath(QFileInfo(userFile(userId, QString())).absolutePath());
        return userFile(userId, QStringLiteral("brisko_chat.db"));
    };
    folders.mediaCacheRoot = [userFile](const QString& userId) { return userFile(userId, QStringLiteral("media")); };
    folders.outboxFolder = [userFile](const QString& userId) { return userFile(userId, QStringLiteral("outbox")); };
    folders.appData = [root] { return QDir(root).absoluteFilePath(QStringLiteral("appdata")); };
    Preferences& prefs = freshProcessPreferences();
    // The process's entry traces: kept in this process's folder, never posted.
    DurableTraceQueueOptions traces;
    traces.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    traces.rootFolder = QDir(root).absoluteFilePath(QStringLiteral("entry-traces"));
    _entries = std::make_unique<EntryTrace>(std::move(traces), &prefs, [] { return true; });
    _context = std::make_unique<ProcessContext>(ProcessContext{
        _clock, _clock, prefs, HttpTransport::instance(), _host, _keychain, _analytics, cpuPool(),
        nullptr, nullptr, *_slots, std::move(folders), _entries.get()});
}

TestProcessContext::~TestProcessContext()
{
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

DevBackendAccount TestProcessContext::account(const QString& email, const QString& displayName)
{
    return _backend.createAccount(email, displayName);
}

TestSignIn::TestSignIn(TestProcessContext& process, DevBackendAccount account)
    : _account(std::move(account))
    , _store(std::make_unique<MemorySessionStore>())
{
    HostedAuthClient::Options options;
    options.projectUrl = process.backend().baseUrl();
    options.anonKey = process.backend().anonKey();
    options.store = _store.get();
    _client = std::make_unique<HostedAuthClient>(options);
    waitForTask(_client->signInWithPassword(_account.email, _account.password), kTestSessionWaitMs);
}

TestSignIn::~TestSignIn() = default;

SessionCredentials TestSignIn::credentials() const
{
    SessionCredentials credentials;
    credentials.userId = _account.userId;
    // Work of the session can outlive this sign-in: a call made after it ended speaks as nobody.
    const QPointer<HostedAuthClient> client(_client.get());
    credentials.currentToken = [client]() -> std::optional<QString> {
        const std::optional<AuthSession> session = client ? client->currentSession() : std::nullopt;
        return session ? std::optional<QString>(session->accessToken) : std::nullopt;
    };
    credentials.freshToken = [client]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<AuthSession> session = client ? client->currentSession() : std::nullopt;
        co_return session ? std::optional<QString>(session->accessToken) : std::nullopt;
    };
    credentials.refreshedToken = [client]() -> QCoro::Task<std::optional<QString>> {
        if (!client)
            co_return std::nullopt;
        const std::optional<AuthResponse> answer = co_await refreshSessionSingleFlight(*client);
        if (!answer || !answer->session)
            co_return std::nullopt;
        co_return answer->session->accessToken;
    };
    const QString email = _account.email;
    credentials.email = [email]() -> std::optional<QString> { return email; };
    credentials.user = [client]() -> std::optional<AuthUser> {
        const std::optional<AuthSession> session = client ? client->currentSession() : std::nullopt;
        return session ? session->user : std::nullopt;
    };
    return credentials;
}

TestSession::TestSession(TestProcessContext& process, DevBackendAccount account)
    : _signIn(process, std::move(account))
    , _folder(_dir.path())
{
    // Each session keeps its files in its own folder, so two can be open at once.
    _context = std::make_unique<ProcessContext>(process.context());
    const QString root = _folder;
    _context->folders.chatDatabaseFile = [root](const QString&) {
        return QDir(root).absoluteFilePath(QStringLiteral("brisko_chat.db"));
    };
    _context->folders.mediaCacheRoot = [root](const QString&) { return QDir(root).absoluteFilePath(QStringLiteral("media")); };
    _context->folders.outboxFolder = [root](const QString&) { return QDir(root).absoluteFilePath(QStringLiteral("outbox")); };
    _context->folders.appData = [root] { return QDir(root).absoluteFilePath(QStringLiteral("appdata")); };

    _session = std::make_unique<AccountSession>(*_context, _signIn.credentials());
    adoptTestSessionLinkPreviews(*_session);
    waitForTask(_session->start(), kTestSessionWaitMs);
}

TestSession::~TestSession()
{
    if (_session && !_session->isClosed())
        waitForTask(_session->close(), kTestSessionWaitMs);
    _session.reset();
}

const QString& TestSession::folder() const
{
    return _folder;
}

const std::vector<AccountSlot>& testSignOutSlots()
{
    static const std::vector<AccountSlot> order{
        AccountSlot::InboxRouterStop,     AccountSlot::GatewayReset,          AccountSlot::PresenceReset,
        AccountSlot::UserCacheClear,      AccountSlot::ChatDatabaseSignOut,   AccountSlot::SignedMediaUrlsForget,
        AccountSlot::ImageCacheClear,     AccountSlot::SyncEngineDispose};
    return order;
}

void TestSession::signOut()
{
    AccountSlotContext leaving;
    leaving.oldUserId = _signIn.account().userId;
    waitForTask(_session->teardown().runGroup(testSignOutSlots(), leaving), kTestSessionWaitMs);
    waitForTask(_session->close(), kTestSessionWaitMs);
}

TestWindow::TestWindow(TestProcessContext& process)
    : _host(std::make_unique<SessionHost>(process.context()))
    , _state(std::make_unique<StateContainer>(WindowOwners{&process.context(), _host.get()}))
{
    _host->addPartMaker(&adoptTestSessionLinkPreviews);
}

TestWindow::~TestWindow()
{
    // Holders go before the session they were built over.
    _state.reset();
    if (_host->current())
        waitForTask(_host->end(), kTestSessionWaitMs);
}

AccountSession& TestWindow::signIn(const TestSignIn& account)
{
    AccountSession* session = waitForTask(_host->begin(account.credentials()), kTestSessionWaitMs);
    return *session;
}

void TestWindow::signOut()
{
    AccountSession* session = _host->current();
    if (!session)
        return;
    AccountSlotContext leaving;
    leaving.oldUserId = session->userId();
    for (AccountSlot slot : testSignOutSlots())
        waitForTask(_host->runSlot(slot, leaving), kTestSessionWaitMs);
    waitForTask(_host->end(), kTestSessionWaitMs);
}

} // namespace tolvik::test
