#pragma once

#include "database/cache_test_support.h"
#include "database/sharing/share_cache_helper.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "store.h"
#include "support/devbackend_fixture.h"
#include "support/hosted_auth_over_stand_in.h"
#include "support/requests_settled.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <memory>
#include <utility>

namespace tolvik::test {

// The sharing holders over the in-process stand-in: Ana owns task t1 in Acme and is signed in
// on a window whose holders read her session; Bo is a member of Acme and of Design.
class ShareStandInTest : public CacheFolderTest
{
protected:
    void SetUp() override
    {
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(acme, bo.userId, QStringLiteral("member"));
        design = backend->createTeam(QStringLiteral("Design"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(design, bo.userId, QStringLiteral("member"));
        backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("t1"), ana.userId, acme,
                                           QStringLiteral("Launch"), {}, {}, {}, {}, false});
        anaSignIn = std::make_unique<TestSignIn>(process, ana);
        boSignIn = std::make_unique<TestSignIn>(process, bo);
        window = std::make_unique<TestWindow>(process);
        state = &window->state();
        signInAs(*anaSignIn);
    }
    void TearDown() override
    {
        // A holder's reload may still be out; it must not land in the next test.
        test::settleRequests();
        state = nullptr;
        window.reset();
        if (_shown)
            hideFromProcess(*std::exchange(_shown, nullptr));
        boSignIn.reset();
        anaSignIn.reset();
    }

    // Bo signs in on the same window.
    void switchToBo() { signInAs(*boSignIn); }
    // And Ana again.
    void switchToAna() { signInAs(*anaSignIn); }
    // The signed-in account's share cache, as the holders read it.
    ShareCacheHelper& cache() { return *state->read(shareCacheProvider).state(); }
    int requests(const QByteArray& method, const QString& path) { return int(backend->requestsTo(path, method).size()); }

    TestProcessContext process;
    DevBackendFixture& backend = process.backend();
    DevBackendAccount ana, bo;
    QString acme, design;
    std::unique_ptr<TestSignIn> anaSignIn, boSignIn;
    std::unique_ptr<TestWindow> window;
    StateContainer* state = nullptr;

private:
    // The window's session is the account's; holders made outside a window (and the process's
    // own clients) still speak through the process's sign-in, shown the same account.
    void signInAs(TestSignIn& account)
    {
        if (_shown)
            hideFromProcess(*_shown);
        showToProcess(account.client());
        _shown = &account.client();
        window->signIn(account);
        state->read(teamsUserProvider).setUserId(account.account().userId);
    }
    HostedAuthClient* _shown = nullptr;
};

} // namespace tolvik::test
