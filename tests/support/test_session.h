#pragma once

// A whole account for a test: the process context over fakes and the in-process stand-in, and any
// number of account sessions over it, each with its own sign-in client and folders.
//
//     test::TestProcessContext process;                    // fake clock, fresh preferences, stand-in
//     test::TestSession ada(process, process.account("ada@example.com"));
//     test::TestSession bob(process, process.account("bob@example.com"));
//     ada.session().chat() ...; bob.session().chat() ...;  // two users, one process

#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fakes/recording_analytics.h"
#include "support/fakes/recording_host_channels.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tolvik {
class AccountSlots;
class EntryTrace;
class SessionHost;
class StateContainer;
enum class AccountSlot;
class HostedAuthClient;
class MemorySessionStore;
} // namespace tolvik

namespace tolvik::test {

// The process's part: one per test (the fake clock installs itself as the process clock).
class TestProcessContext
{
public:
    TestProcessContext();
    ~TestProcessContext();

    ProcessContext& context() { return *_context; }
    DevBackendFixture& backend() { return _backend; }
    FakeClock& clock() { return _clock; }
    // An account made in the stand-in (not yet signed in by any session).
    DevBackendAccount account(const QString& email, const QString& displayName = {});

private:
    FakeClock _clock;
    RecordingAnalytics _analytics;
    RecordingHostChannels _host;
    FakeSecureStore _keychain;
    DevBackendFixture _backend;
    QTemporaryDir _root;
    std::unique_ptr<AccountSlots> _slots;
    std::unique_ptr<EntryTrace> _entries;
    std::unique_ptr<ProcessContext> _context;
};

// One account's sign-in over the stand-in: its own hosted client (never installed as a process
// instance) and the session credentials bound to it. For a SessionHost in a test:
//     test::TestSignIn ada(process, process.account("ada@example.com"));
//     co_await host.begin(ada.credentials());
class TestSignIn
{
public:
    TestSignIn(TestProcessContext& process, DevBackendAccount account);
    ~TestSignIn();

    const DevBackendAccount& account() const { return _account; }
    HostedAuthClient& client() { return *_client; }
    SessionCredentials credentials() const;

private:
    DevBackendAccount _account;
    std::unique_ptr<MemorySessionStore> _store;
    std::unique_ptr<HostedAuthClient> _client;
};

// One signed-in account: its own hosted sign-in client over the stand-in (never installed as a
// process instance), folders under a temporary directory, and the session made from them.
class TestSession
{
public:
    TestSession(TestProcessContext& process, DevBackendAccount account);
    ~TestSession();

    AccountSession& session() { return *_session; }
    const DevBackendAccount& account() const { return _signIn.account(); }
    const QString& folder() const;

    // The session's sign-out steps in today's order, then its files closed (the session remains
    // readable for assertions until destroyed).
    void signOut();

private:
    TestSignIn _signIn;
    QTemporaryDir _dir;
    QString _folder;
    std::unique_ptr<ProcessContext> _context; // the process's, with this session's folders
    std::unique_ptr<AccountSession> _session;
};

// The slots a sign-out runs over a session's clearers, in the sign-in state's order.
const std::vector<AccountSlot>& testSignOutSlots();

// A window over a session host: its root container follows the host as the app's main window
// does, so a test signs accounts in and out and reads holders between.
//     test::TestWindow window(process);
//     window.signIn(ada);   // holders built now see Ada's session
//     window.signOut();     // they are disposed; Ada's session is torn down and closed
class TestWindow
{
public:
    explicit TestWindow(TestProcessContext& process);
    ~TestWindow();

    SessionHost& host() { return *_host; }
    StateContainer& state() { return *_state; }
    AccountSession& signIn(const TestSignIn& account);
    // The session's sign-out clearers through the host (then the process's), then the session ends.
    void signOut();

private:
    std::unique_ptr<SessionHost> _host;
    std::unique_ptr<StateContainer> _state;
};

} // namespace tolvik::test
