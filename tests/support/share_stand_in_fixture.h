#pragma once

#include "core/config/app_constants.h"
#include "database/cache_test_support.h"
#include "database/sharing/share_cache_helper.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_session.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <QObject>

#include <memory>

namespace tolvik::test {

// The sharing holders over the in-process stand-in: Ana owns task t1 in Acme
// and is signed in on a window state; Bo is a member of Acme and of Design.
class ShareStandInTest : public CacheFolderTest
{
protected:
    void SetUp() override
    {
        Preferences::resetForTesting();
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(acme, bo.userId, QStringLiteral("member"));
        design = backend->createTeam(QStringLiteral("Design"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(design, bo.userId, QStringLiteral("member"));
        backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("t1"), ana.userId, acme,
                                           QStringLiteral("Launch"), {}, {}, {}, {}, false});
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        waitForTask(auth->signInWithPassword(ana.email, ana.password));
        state = std::make_unique<StateContainer>();
        state->read(shareCacheProvider).setState(&cache);
        state->read(teamsUserProvider).setUserId(ana.userId);
    }
    void TearDown() override
    {
        // A holder's reload may still be out; it must not land in the next test.
        test::settleRequests();
        state.reset();
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // Bo signs in on the same window state.
    void switchToBo()
    {
        waitForTask(auth->signInWithPassword(bo.email, bo.password));
        state->read(teamsUserProvider).setUserId(bo.userId);
    }
    int requests(const QByteArray& method, const QString& path) { return int(backend->requestsTo(path, method).size()); }

    ShareCacheHelper cache;
    DevBackendFixture backend;
    DevBackendAccount ana, bo;
    QString acme, design;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    std::unique_ptr<StateContainer> state;
};

} // namespace tolvik::test
