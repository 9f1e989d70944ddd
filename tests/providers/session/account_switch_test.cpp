#include "api_context.h"
#include "database/cache/document_cache_helper.h"
#include "database/cache_test_support.h"
#include "providers/chat/composer/composer_commands_notifier.h"
#include "providers/documents/documents_state.h"
#include "providers/mail/mail_address_calls.h"
#include "providers/session/session_dio.h"
#include "providers/room_access/room_suggested_people.h"
#include "providers/search/search_notifier.h"
#include "services/admin/wendo_monitor_service.h"
#include "services/agents/agent_task_service.h"
#include "services/agents/configured_agents_service.h"
#include "services/agents/connected_agents_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/auth_http/dio_service.h"
#include "services/chat/poll_service.h"
#include "services/mail/mail_message_service.h"
#include "services/session/session_dio_tokens.h"
#include "services/sharing/share_service.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/documents/document_service.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

// One account's things in the stand-in: a task, a document and a room whose call heard someone.
struct AccountSwitchRows
{
    QString taskId;
    QString documentId;
    QString roomId;
    QString heardId; // the person the room's call suggests
};

class AccountSwitchTest : public test::CacheFolderTest
{
protected:
    devbackend::DevBackend& backend() { return process.backend().backend(); }

    // Made through the account's own session, as the app would.
    AccountSwitchRows seed(AccountSession& session, const QString& tag, const test::DevBackendAccount& heard)
    {
        AccountSwitchRows rows;
        rows.taskId = tag + QStringLiteral("-task");
        devbackend::standInPutTask(backend().store(), Json{{"id", rows.taskId.toStdString()},
                                                           {"title", QString(tag + QStringLiteral("'s task")).toStdString()},
                                                           {"created_by", session.userId().toStdString()},
                                                           {"status", "todo"}});
        const QString personal = backend().createTeam(tag + QStringLiteral("'s space"), QStringLiteral("personal"),
                                                      session.userId());
        rows.documentId = test::waitForTask(DocumentService::of(session).createDocument(
                                                QStringLiteral("notes"), personal, tag + QStringLiteral("'s page")))
                              .id;
        rows.roomId = backend().createRoom(QStringLiteral("group"), tag + QStringLiteral("'s room"), QString(),
                                           session.userId(), {session.userId()});
        devbackend::standInHearOnCall(backend().store(), rows.roomId,
                                      Json{{"user_id", heard.userId.toStdString()}, {"call_id", "c1"}, {"speaker", "Speaker 1"}});
        rows.heardId = heard.userId;
        return rows;
    }

    // The window's holders of this account open the task, the document and the call's people.
    void open(const AccountSwitchRows& rows)
    {
        StateContainer& state = window.state();
        spawn(state.read(taskProvider).loadTaskDetail(rows.taskId), "test.openTask");
        spawn([](StateContainer& s, QString id) -> QCoro::Task<void> {
            static_cast<void>(co_await fetchDocument(s, std::move(id)));
        }(state, rows.documentId), "test.openDocument");
        spawn(state.read(roomSuggestedPeopleProvider(rows.roomId)).load(), "test.openCallPeople");
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    test::DevBackendAccount cy = process.account(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
    test::DevBackendAccount dee = process.account(QStringLiteral("dee@example.com"), QStringLiteral("Dee"));
    test::TestWindow window{process};
};

// What the chat composer and the search bar of the window ask as its account: the commands, a poll
// and a search.
void accountSwitchAskAsTheWindow(StateContainer& state, AccountSession& session)
{
    state.read(composerCommandsProvider(session.userId())); // loads as it is made
    spawn([](PollService& polls) -> QCoro::Task<void> {
        try {
            static_cast<void>(co_await polls.getPoll(QStringLiteral("poll-1")));
        } catch (const std::exception&) {
            // No such poll: only the request's token matters here.
        }
    }(PollService::of(session)), "test.poll");
    spawn(state.read(searchProvider).search(QStringLiteral("notes")), "test.search");
}

// The clients an account's session made, kept past its end as a late flow would keep them.
struct AccountSwitchClients
{
    explicit AccountSwitchClients(AccountSession& session)
        : dio(sessionDio(session))
        , configured(dio, &session.process().preferences)
        , connected(dio, &session.process().preferences)
        , mail(dio)
        , shares(dio)
        , wendo(sessionDioTokens(session.credentials()))
        , agentTasks(sessionDioTokens(session.credentials()))
    {
    }

    // Each client asks once; how each call ends does not matter here, only what it sent.
    void askEach()
    {
        const auto ask = [](auto task) {
            try {
                static_cast<void>(test::waitForTask(std::move(task)));
            } catch (const std::exception&) {
                // A refusal or a request refused before it left.
            }
        };
        ask(configured.list(std::nullopt));
        ask(connected.list());
        ask(mail.listAddresses());
        ask(shares.getSharedWithMe());
        ask(wendo.getSummary(7));
        ask(agentTasks.listTriggers());
    }

    std::shared_ptr<DioService> dio;
    ConfiguredAgentsService configured;
    ConnectedAgentsService connected;
    MailMessageService mail;
    ShareService shares;
    WendoMonitorService wendo;
    AgentTaskService agentTasks;
};

QStringList accountSwitchTaskIds(const TaskNotifier& tasks)
{
    QStringList ids;
    for (const Task& task : tasks.state().tasks)
        ids << task->id;
    return ids;
}

} // namespace

// Ada opens a task, a document and a call's people; while the stand-in still holds those requests
// she signs out and Bob signs in. Nothing goes out under Ada's token after that, her holders are
// gone, and Bob's read none of her rows, neither from her late answers nor from the caches.
TEST_F(AccountSwitchTest, AnAccountsRequestsInFlightAtASwitchReachNothingOfTheNextAccount)
{
    AccountSession& adas = window.signIn(ada);
    const std::optional<QString> adaToken = adas.credentials().currentToken();
    ASSERT_TRUE(adaToken && !adaToken->isEmpty());
    const AccountSwitchRows adaRows = seed(adas, QStringLiteral("ada"), cy);

    backend().holdAnswers("GET", QStringLiteral("/api/v1"));
    open(adaRows);
    const QPointer<StateNotifierBase> adaTasks = &window.state().read(taskProvider);
    const QPointer<StateNotifierBase> adaDocuments = &window.state().read(documentServiceProvider);
    const QPointer<StateNotifierBase> adaPeople = &window.state().read(roomSuggestedPeopleProvider(adaRows.roomId));
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() >= 3; })) << "Ada's three reads wait in the stand-in";

    window.signOut();
    backend().clearRequestLog();
    AccountSession& bobs = window.signIn(bob);
    EXPECT_NE(bobs.credentials().currentToken(), adaToken);
    // Ada's answers land now, after the switch.
    backend().stopHolding();
    const AccountSwitchRows bobRows = seed(bobs, QStringLiteral("bob"), dee);
    open(bobRows);
    TaskNotifier& bobTasks = window.state().read(taskProvider);
    RoomSuggestedPeopleNotifier& bobPeople = window.state().read(roomSuggestedPeopleProvider(bobRows.roomId));
    ASSERT_TRUE(test::pumpUntil([&] {
        return accountSwitchTaskIds(bobTasks).contains(bobRows.taskId) && !bobPeople.state().shown().isEmpty();
    }));
    const std::optional<Document> bobsPage = test::waitForTask(fetchDocument(window.state(), bobRows.documentId));
    ASSERT_TRUE(bobsPage);
    // Asked for by Bob's holders, Ada's things are not his to see.
    EXPECT_FALSE(test::waitForTask(bobTasks.loadTaskDetail(adaRows.taskId)));
    test::drainEvents();

    ASSERT_FALSE(backend().requestLog().isEmpty()) << "Bob's holders asked the stand-in";
    for (const devbackend::HttpRequest& request : backend().requestLog())
        EXPECT_FALSE(request.header("authorization").contains(adaToken->toUtf8()))
            << "sent with Ada's token after the switch: " << request.method.constData() << ' '
            << request.path.toStdString();
    EXPECT_TRUE(!adaTasks || adaTasks->isDisposed()) << "Ada's task store is gone";
    EXPECT_TRUE(!adaDocuments || adaDocuments->isDisposed()) << "Ada's documents client is gone";
    EXPECT_TRUE(!adaPeople || adaPeople->isDisposed()) << "Ada's call people list is gone";

    EXPECT_FALSE(accountSwitchTaskIds(bobTasks).contains(adaRows.taskId));
    for (const SuggestedPerson& person : bobPeople.state().shown())
        EXPECT_NE(person.userId, adaRows.heardId);
    EXPECT_FALSE(window.state().contains(roomSuggestedPeopleProvider(adaRows.roomId))
                 && !window.state().read(roomSuggestedPeopleProvider(adaRows.roomId)).state().shown().isEmpty())
        << "Ada's room shows none of her call's people to Bob";
    for (const Document& cached : test::waitForTask(DocumentCacheHelper::of(bobs).getDocuments()))
        EXPECT_NE(cached.id, adaRows.documentId) << "Bob's document cache holds none of Ada's pages";
}

// The chat and search clients take their account's token from its session, never from whoever the
// process shows signed in: Ada's reads held across the switch carry hers, and every request after
// it carries Bob's, none Ada's and none without a token.
TEST_F(AccountSwitchTest, ChatAndSearchRequestsCarryTheTokenOfTheAccountTheyAreMadeFor)
{
    AccountSession& adas = window.signIn(ada);
    const QByteArray adaBearer = "Bearer " + adas.credentials().currentToken().value_or(QString()).toUtf8();
    backend().holdAnswers("GET", QStringLiteral("/api/v1"));
    const auto asked = [&](const QString& path) {
        for (const devbackend::HttpRequest& request : backend().requestLog())
            if (request.path.startsWith(path))
                return true;
        return false;
    };
    accountSwitchAskAsTheWindow(window.state(), adas);
    // Ada's search is not held: it has to have reached the stand-in before the log is cleared, or
    // on a loaded machine it lands in Bob's part of the log.
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() >= 2 && asked(QStringLiteral("/api/v1/search")); }))
        << "Ada's commands and poll wait, and her search was asked";
    for (const devbackend::HttpRequest& request : backend().requestLog())
        if (request.path.startsWith(QStringLiteral("/api/v1/")))
            EXPECT_EQ(request.header("authorization"), adaBearer)
                << "asked for Ada: " << request.method.constData() << ' ' << request.path.toStdString();

    window.signOut();
    backend().clearRequestLog();
    AccountSession& bobs = window.signIn(bob);
    const QByteArray bobBearer = "Bearer " + bobs.credentials().currentToken().value_or(QString()).toUtf8();
    ASSERT_NE(bobBearer, adaBearer);
    backend().stopHolding();
    accountSwitchAskAsTheWindow(window.state(), bobs);
    ASSERT_TRUE(test::pumpUntil([&] {
        return asked(QStringLiteral("/api/v1/commands")) && asked(QStringLiteral("/api/v1/polls/"))
               && asked(QStringLiteral("/api/v1/search"));
    })) << "Bob's window asked for the commands, the poll and the search";
    test::drainEvents();
    for (const devbackend::HttpRequest& request : backend().requestLog())
        if (request.path.startsWith(QStringLiteral("/api/v1/")))
            EXPECT_EQ(request.header("authorization"), bobBearer)
                << "after the switch: " << request.method.constData() << ' ' << request.path.toStdString()
                << (request.header("authorization") == adaBearer ? " (with Ada's token)" : "");
}

// The clients Ada's session made (agents, mail, grants, the assistant monitor, agent triggers) speak
// as Ada and no one else: before the switch with her token, after it neither with hers nor with
// Bob's, even though the process now shows Bob signed in. The window's mail calls follow the
// window's account.
TEST_F(AccountSwitchTest, ClientsMadeByAnAccountNeverSpeakAsTheNextOne)
{
    AccountSession& adas = window.signIn(ada);
    const QByteArray adaToken = adas.credentials().currentToken().value_or(QString()).toUtf8();
    ASSERT_FALSE(adaToken.isEmpty());
    AccountSwitchClients adaClients(adas);
    const MailAddressCalls windowMail = mailAddressCallsForWindow(window.state());
    const auto apiRequests = [&] {
        QList<devbackend::HttpRequest> found;
        for (const devbackend::HttpRequest& request : backend().requestLog())
            if (request.path.startsWith(QStringLiteral("/api/v1/")))
                found.append(request);
        return found;
    };

    backend().clearRequestLog();
    adaClients.askEach();
    static_cast<void>(test::waitForTask(windowMail.listAddresses()));
    ASSERT_GE(apiRequests().size(), 7) << "each of Ada's clients asked";
    for (const devbackend::HttpRequest& request : apiRequests())
        EXPECT_EQ(request.bearerToken(), adaToken) << "asked for Ada: " << request.path.toStdString();

    window.signOut();
    // Signing out ends the sign-in client's session too; then the process shows Bob's.
    test::waitForTask(ada.client().signOut());
    AccountSession& bobs = window.signIn(bob);
    const std::shared_ptr<void> shownBob = process_sign_in::show(bob.client());
    const QByteArray bobToken = bobs.credentials().currentToken().value_or(QString()).toUtf8();
    ASSERT_FALSE(bobToken.isEmpty());
    backend().clearRequestLog();

    adaClients.askEach();
    test::drainEvents();
    for (const devbackend::HttpRequest& request : backend().requestLog()) {
        EXPECT_FALSE(request.header("authorization").contains(adaToken))
            << "Ada's token after her end: " << request.path.toStdString();
        EXPECT_FALSE(request.header("authorization").contains(bobToken))
            << "Ada's client sent as Bob: " << request.path.toStdString();
    }

    backend().clearRequestLog();
    static_cast<void>(test::waitForTask(windowMail.listAddresses()));
    const QList<devbackend::HttpRequest> asked = apiRequests();
    ASSERT_EQ(asked.size(), 1) << "the window's mail calls ask for its account now";
    EXPECT_EQ(asked.first().bearerToken(), bobToken);
}

} // namespace tolvik
