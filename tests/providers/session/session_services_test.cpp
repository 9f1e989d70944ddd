#include "providers/session/session_services.h"

#include "providers/chat/composer/room_attach_sources.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/github_app_service_provider.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/mail/hosted_mail_provider.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/processes/process_providers.h"
#include "providers/stages/stages_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/connectors/connectors_service.h"
#include "services/connectors/github_app_service.h"
#include "services/connectors/mcp_service.h"
#include "services/mail/hosted_mail_service.h"
#include "services/marketplace/marketplace_service.h"
#include "services/processes/process_events_service.h"
#include "services/session/account_session.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tolvik {
namespace {

// A session service that counts how often it was made and destroyed.
struct SessionServicesProbe
{
    explicit SessionServicesProbe(int& alive) : alive(alive) { ++alive; }
    ~SessionServicesProbe() { --alive; }
    SessionServicesProbe(const SessionServicesProbe&) = delete;
    SessionServicesProbe& operator=(const SessionServicesProbe&) = delete;
    int& alive;
};

// A service is made once per session on first use, never shared with another session, and goes
// with its session.
TEST(SessionServices, OneServicePerSessionMadeOnceAndDestroyedWithIt)
{
    test::TestProcessContext process;
    int alive = 0;
    int made = 0;
    const auto make = [&](AccountSession&) {
        ++made;
        return std::make_unique<SessionServicesProbe>(alive);
    };
    {
        test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
        test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
        SessionServicesProbe& adas = sessionService<SessionServicesProbe>(ada.session(), make);
        EXPECT_EQ(&sessionService<SessionServicesProbe>(ada.session(), make), &adas);
        SessionServicesProbe& bobs = sessionService<SessionServicesProbe>(bob.session(), make);
        EXPECT_NE(&bobs, &adas);
        EXPECT_EQ(made, 2);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

// How many GitHub installation reads the stand-in saw with this bearer token.
int sessionServicesGitHubReadsWith(test::TestProcessContext& process, const std::optional<QString>& token)
{
    int count = 0;
    for (const auto& request : process.backend()->requestsTo(QStringLiteral("/api/v1/github/installations"))) {
        if (token && request.header("authorization") == QByteArray("Bearer ") + token->toUtf8())
            ++count;
    }
    return count;
}

void sessionServicesReadInstallations(GitHubAppService& github)
{
    try {
        test::waitForTask(github.fetchInstallations(QStringLiteral("t-any")));
    } catch (const std::exception&) {
        // Only who asked matters here, not the answer.
    }
}

// A window's account service speaks with that account's token and is rebuilt for the next
// account; signed out the holder still answers (a client without a token), so readers never
// find none.
TEST(SessionServices, TheWindowsServiceFollowsItsAccountAndSpeaksWithItsToken)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);

    GitHubAppService* signedOut = window.state().read(githubAppServiceProvider).state();
    ASSERT_NE(signedOut, nullptr);

    AccountSession& adaSession = window.signIn(ada);
    GitHubAppService* adas = window.state().read(githubAppServiceProvider).state();
    EXPECT_EQ(adas, &sessionGitHubApp(adaSession));
    sessionServicesReadInstallations(*adas);
    const std::optional<QString> adaToken = ada.credentials().currentToken();
    EXPECT_EQ(sessionServicesGitHubReadsWith(process, adaToken), 1);

    window.signOut();
    process.backend()->clearRequestLog();
    AccountSession& bobSession = window.signIn(bob);
    GitHubAppService* bobs = window.state().read(githubAppServiceProvider).state();
    EXPECT_EQ(bobs, &sessionGitHubApp(bobSession));
    sessionServicesReadInstallations(*bobs);
    EXPECT_EQ(sessionServicesGitHubReadsWith(process, bob.credentials().currentToken()), 1);
    EXPECT_EQ(sessionServicesGitHubReadsWith(process, adaToken), 0);
}

// Two accounts in one process: each session's connector, MCP and store services ask with that
// session's own token, never the process's.
TEST(SessionServices, ConnectorAndStoreServicesAskWithTheirSessionsToken)
{
    test::TestProcessContext process;
    test::showProcessTokens([] { return std::optional<QString>(QStringLiteral("process-token")); });
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSession bob(process, process.account(QStringLiteral("bob@example.com")));
    struct Case
    {
        const char* name;
        QString path;
        std::function<QCoro::Task<void>(AccountSession&)> ask;
    };
    const std::vector<Case> cases{
        {"connectors", QStringLiteral("/api/v1/connectors/c1/tools"),
         [](AccountSession& s) -> QCoro::Task<void> { (void)co_await sessionConnectors(s).connectorTools(QStringLiteral("c1")); }},
        {"mcp", QStringLiteral("/api/v1/mcp/connections"),
         [](AccountSession& s) -> QCoro::Task<void> { (void)co_await sessionMcp(s).listServers(QStringLiteral("t1")); }},
        {"store", QStringLiteral("/api/v1/marketplace/purchases"),
         [](AccountSession& s) -> QCoro::Task<void> { (void)co_await sessionMarketplace(s).getPurchases(); }},
    };
    for (const Case& c : cases) {
        for (test::TestSession* who : {&ada, &bob}) {
            process.backend()->clearRequestLog();
            try {
                test::waitForTask(c.ask(who->session()));
            } catch (const std::exception&) {
                // Only who asked matters here, not the answer.
            }
            const auto asked = process.backend()->requestsTo(c.path);
            ASSERT_EQ(asked.size(), 1) << c.name;
            const std::optional<QString> token = who->session().credentials().currentToken();
            ASSERT_TRUE(token) << c.name;
            EXPECT_EQ(asked.first().header("authorization"), QByteArray("Bearer ") + token->toUtf8()) << c.name;
        }
    }
    test::hideProcessTokens();
}

// The window's holders that make their own backend calls ask with the window's account's token:
// the next account's after a switch, none once signed out, never the process's sign-in.
TEST(SessionServices, TheWindowsHoldersAskWithItsAccountsTokenAndNothingSignedOut)
{
    test::TestProcessContext process;
    test::showProcessTokens([] { return std::optional<QString>(QStringLiteral("process-token")); });
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    struct Case
    {
        const char* name;
        QString path;
        std::function<QCoro::Task<void>(StateContainer&)> ask;
    };
    const std::vector<Case> cases{
        {"task restore", QStringLiteral("/api/v1/tasks/t1/restore"),
         [](StateContainer& s) -> QCoro::Task<void> {
             (void)co_await s.read(taskProvider).trash().restoreTask(QStringLiteral("t1"));
         }},
        {"attention restore", QStringLiteral("/api/v1/attention/a1/restore"),
         [](StateContainer& s) -> QCoro::Task<void> {
             co_await s.read(attentionCallsProvider).state().restore(QStringLiteral("a1"));
         }},
        {"hosted mail", QStringLiteral("/api/v1/mail/nylas/config"),
         [](StateContainer& s) -> QCoro::Task<void> {
             (void)co_await s.read(hostedMailServiceProvider).state()->config();
         }},
        {"attach pickers", QStringLiteral("/api/entities/mentionable"),
         [](StateContainer& s) -> QCoro::Task<void> {
             (void)co_await mentionableEntitiesLoader(s)(QStringLiteral("r1"), {});
         }},
        {"pipelines", QStringLiteral("/api/v1/stage-groups"),
         [](StateContainer& s) -> QCoro::Task<void> {
             (void)co_await s.read(stagesProvider).defineGroup(QStringLiteral("k"), QStringLiteral("K"), {}, QStringLiteral("t1"),
                                                                {}, false);
         }},
    };
    const auto askedWith = [&](const Case& c) -> std::optional<QByteArray> {
        process.backend()->clearRequestLog();
        try {
            test::waitForTask(c.ask(window.state()));
        } catch (const std::exception&) {
            // Only who asked matters here, not the answer.
        }
        const auto asked = process.backend()->requestsTo(c.path);
        if (asked.isEmpty())
            return std::nullopt;
        return asked.first().header("authorization");
    };
    const auto bearer = [](const test::TestSignIn& who) -> QByteArray {
        return QByteArray("Bearer ") + who.credentials().currentToken().value_or(QString()).toUtf8();
    };
    for (const Case& c : cases)
        EXPECT_EQ(askedWith(c), std::nullopt) << c.name << ": signed out";
    window.signIn(ada);
    for (const Case& c : cases)
        EXPECT_EQ(askedWith(c), bearer(ada)) << c.name;
    window.signOut();
    for (const Case& c : cases)
        EXPECT_EQ(askedWith(c), std::nullopt) << c.name << ": after sign-out";
    window.signIn(bob);
    for (const Case& c : cases)
        EXPECT_EQ(askedWith(c), bearer(bob)) << c.name;
    window.signOut();
    test::hideProcessTokens();
}

// Two windows, two accounts: each window's process events hear their own user's inbox over their
// own session's gateway, never the other user's.
TEST(SessionServices, ProcessEventsHearTheirOwnSessionsInboxOnly)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow adaWindow(process);
    test::TestWindow bobWindow(process);
    adaWindow.signIn(ada);
    bobWindow.signIn(bob);

    const QString adaId = ada.account().userId;
    const QString bobId = bob.account().userId;
    ASSERT_TRUE(adaWindow.state().read(processSignalsProvider(adaId)).state());
    ASSERT_TRUE(bobWindow.state().read(processSignalsProvider(bobId)).state());
    ProcessEventsService* adaEvents = adaWindow.state().read(processEventsServiceProvider).state();
    ProcessEventsService* bobEvents = bobWindow.state().read(processEventsServiceProvider).state();
    ASSERT_TRUE(adaEvents && bobEvents);
    ASSERT_NE(adaEvents, bobEvents);

    QStringList adaRooms;
    QStringList bobRooms;
    QObject context;
    QObject::connect(adaEvents, &ProcessEventsService::signalled, &context,
                     [&](const ProcessSignal& signal) { adaRooms.append(signal.roomId.value_or(QString())); });
    QObject::connect(bobEvents, &ProcessEventsService::signalled, &context,
                     [&](const ProcessSignal& signal) { bobRooms.append(signal.roomId.value_or(QString())); });

    // The subscriptions may land a moment after the openings: send until each hears its own.
    ASSERT_TRUE(test::pumpUntil([&] {
        process.backend()->publishInbox(adaId, QStringLiteral("chat.follows"), QStringLiteral("chat"),
                                        Json{{"room_id", "r-ada"}});
        process.backend()->publishInbox(bobId, QStringLiteral("chat.follows"), QStringLiteral("chat"),
                                        Json{{"room_id", "r-bob"}});
        return adaRooms.contains(QStringLiteral("r-ada")) && bobRooms.contains(QStringLiteral("r-bob"));
    }));
    EXPECT_FALSE(adaRooms.contains(QStringLiteral("r-bob")));
    EXPECT_FALSE(bobRooms.contains(QStringLiteral("r-ada")));
}

} // namespace
} // namespace tolvik
