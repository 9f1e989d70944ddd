#include "services/session/account_session.h"
#include "support/open_files.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_database_helper.h"
#include "services/account/account_cleanup.h"
#include "database/chat/chat_draft_store.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/outbox/outbox_test_support.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/unread_counts.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/http/http_transport.h"
#include "services/media/media_manager.h"
#include "services/users/user_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <memory>

namespace tolvik {
namespace {

// The chat messages one session's inbox router hands on, as (room, text).
class AccountSessionInbox
{
public:
    explicit AccountSessionInbox(AccountSession& session)
    {
        session.inboxRouter().start(session.userId());
        QObject::connect(&session.inboxRouter(), &ChatInboxRouter::messages, &_context, [this](const InboxEvent& event) {
            if (event.kind == QStringLiteral("chat.message"))
                texts.push_back(event.roomId + QLatin1Char('|') + QString::fromStdString(event.data.value("content", "")));
        });
    }
    bool has(const QString& roomId, const QString& text) const
    {
        return std::find(texts.begin(), texts.end(), roomId + QLatin1Char('|') + text) != texts.end();
    }

    std::vector<QString> texts;

private:
    QObject _context;
};

class AccountSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ada = process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        const QString teamId = process.backend()->createTeam(QStringLiteral("Ops"), QStringLiteral("team"), ada.userId);
        sharedRoom = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), teamId, ada.userId,
                                                   {ada.userId, bob.userId});
        adaRoom = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Ada alone"), teamId,
                                                ada.userId, {ada.userId});
    }

    ChatMessage send(AccountSession& session, const QString& roomId, const QString& text, const QString& name)
    {
        return test::waitForTask(
            session.chat().sendMessage(text, MessageType::text, roomId, session.userId(), name));
    }

    test::TestProcessContext process;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString sharedRoom;
    QString adaRoom;
};

// Two accounts in one process, each over its own sign-in, gateway and database: what one sends
// in a shared room reaches the other's inbox, and what is only one's never reaches the other.
TEST_F(AccountSessionTest, TwoSessionsSpeakOverTheirOwnGatewaysAndOneEndingLeavesTheOtherWorking)
{
    auto adaSession = std::make_unique<test::TestSession>(process, ada);
    test::TestSession bobSession(process, bob);
    EXPECT_FALSE(adaSession->session().borrows());
    EXPECT_NE(&adaSession->session().gateway(), &bobSession.session().gateway());
    EXPECT_NE(&adaSession->session().chatDatabase(), &bobSession.session().chatDatabase());
    EXPECT_EQ(adaSession->session().chatDatabase().ownership().activeOwnerId(), ada.userId);
    EXPECT_EQ(bobSession.session().chatDatabase().ownership().activeOwnerId(), bob.userId);

    auto adaInbox = std::make_unique<AccountSessionInbox>(adaSession->session());
    AccountSessionInbox bobInbox(bobSession.session());
    ASSERT_TRUE(test::pumpUntil([&] {
        return adaSession->session().gateway().isConnected() && bobSession.session().gateway().isConnected();
    }));

    send(adaSession->session(), sharedRoom, QStringLiteral("hello bob"), QStringLiteral("Ada"));
    send(adaSession->session(), adaRoom, QStringLiteral("note to self"), QStringLiteral("Ada"));
    ASSERT_TRUE(test::pumpUntil([&] { return bobInbox.has(sharedRoom, QStringLiteral("hello bob")); }));
    ASSERT_TRUE(test::pumpUntil([&] { return adaInbox->has(adaRoom, QStringLiteral("note to self")); }));
    EXPECT_FALSE(bobInbox.has(adaRoom, QStringLiteral("note to self")));

    // Ada signs out and her session goes: Bob's keeps its connection and its sends.
    adaInbox.reset();
    adaSession->signOut();
    adaSession.reset();
    EXPECT_TRUE(bobSession.session().gateway().isConnected());
    const ChatMessage sent = send(bobSession.session(), sharedRoom, QStringLiteral("still here"), QStringLiteral("Bob"));
    EXPECT_FALSE(sent.id.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return bobInbox.has(sharedRoom, QStringLiteral("still here")); }));
    EXPECT_EQ(bobSession.session().chatDatabase().ownership().activeOwnerId(), bob.userId);
}

// The teardown holds the clearers of every member under today's slots, made or borrowed: a lent
// member is bound and cleared by the session like one it made (nothing else clears it), but only
// what the session made is closed with it.
TEST_F(AccountSessionTest, TheTeardownClearsEveryMemberAndTheCloseEndsOnlyWhatTheSessionMade)
{
    test::TestSession adaSession(process, ada);
    for (AccountSlot slot : test::testSignOutSlots())
        EXPECT_TRUE(adaSession.session().teardown().has(slot)) << accountSlotName(slot);
    EXPECT_TRUE(adaSession.session().teardown().has(AccountSlot::ChatDatabaseClearAll));

    test::TestSignIn bobSignIn(process, bob);
    ChatGateway processGateway;
    ChatDatabaseHelper processDatabase([] { return QStringLiteral(":memory:"); });
    OutboxRegistry processOutbox(adaSession.folder());
    WorkspaceUnreadCounts processCounts;
    SessionBorrowed borrowed;
    borrowed.gateway = &processGateway;
    borrowed.chatDatabase = &processDatabase;
    borrowed.outbox = &processOutbox;
    borrowed.unreadCounts = &processCounts;
    AccountSession borrowing(process.context(), bobSignIn.credentials(), borrowed);
    EXPECT_TRUE(borrowing.borrows());
    EXPECT_EQ(&borrowing.gateway(), &processGateway);
    EXPECT_EQ(&borrowing.chatDatabase(), &processDatabase);
    EXPECT_EQ(&borrowing.outbox(), &processOutbox);
    for (AccountSlot slot : test::testSignOutSlots())
        EXPECT_TRUE(borrowing.teardown().has(slot)) << accountSlotName(slot);

    test::waitForTask(borrowing.start());
    EXPECT_EQ(processDatabase.ownership().activeOwnerId(), bob.userId);
    processCounts.increment(QStringLiteral("team-b"), WorkspaceUnreadCounts::kPersonal);
    AccountSlotContext leaving;
    leaving.oldUserId = bob.userId;
    test::waitForTask(borrowing.teardown().run(AccountSlot::GatewayReset, leaving));
    EXPECT_EQ(processCounts.count(QStringLiteral("team-b")), 0);
    ASSERT_EQ(processDatabase.ownership().signedInUserId(), bob.userId);
    test::waitForTask(borrowing.teardown().run(AccountSlot::ChatDatabaseSignOut, leaving));
    EXPECT_EQ(processDatabase.ownership().signedInUserId(), std::nullopt);
    // The lender's file stays open for its other callers.
    test::waitForTask(processDatabase.database());
    test::waitForTask(borrowing.close());
    EXPECT_FALSE(processDatabase.isClosed());
}

// A closed session, still alive, holds its database file, -wal and -shm no longer, and a late
// read through it does not open them again; the other session's file stays open.
TEST_F(AccountSessionTest, AClosedSessionLeavesItsDatabaseFilesClosed)
{
    test::TestSession adaSession(process, ada);
    test::TestSession bobSession(process, bob);
    const QString adaFile = adaSession.session().process().folders.chatDatabaseFile(ada.userId);
    const QString bobFile = bobSession.session().process().folders.chatDatabaseFile(bob.userId);
    ASSERT_NE(adaFile, bobFile);
    test::waitForTask(adaSession.session().chatDatabase().drafts().saveDraft(sharedRoom, QStringLiteral("later")));
    test::waitForTask(bobSession.session().chatDatabase().database());
    const QStringList open = test::openFilesUnder(adaFile);
    EXPECT_TRUE(open.contains(adaFile + QStringLiteral("-wal"))) << open.join(u' ').toStdString();
    EXPECT_TRUE(open.contains(adaFile + QStringLiteral("-shm"))) << open.join(u' ').toStdString();

    adaSession.signOut();
    EXPECT_EQ(test::openFilesUnder(adaFile), QStringList{});
    EXPECT_EQ(test::waitForTask(adaSession.session().chatDatabase().drafts().getDraft(sharedRoom)), std::nullopt);
    EXPECT_EQ(test::openFilesUnder(adaFile), QStringList{});
    EXPECT_FALSE(test::openFilesUnder(bobFile).isEmpty());
}

// Two sessions' outboxes keep their queues in their own folders and their marks to themselves:
// what one queues, sends or clears is never seen by the other.
TEST_F(AccountSessionTest, TwoSessionsOutboxesNeverSeeEachOthersRowsOrMarks)
{
    test::TestSession adaSession(process, ada);
    test::TestSession bobSession(process, bob);
    OutboxRegistry& adaQueues = adaSession.session().outbox();
    OutboxRegistry& bobQueues = bobSession.session().outbox();
    ASSERT_NE(&adaQueues, &bobQueues);
    auto adaSource = std::make_shared<test::FakeMessageSource>();
    auto bobSource = std::make_shared<test::FakeMessageSource>();
    OptimisticOutbox adaOutbox(adaQueues, ada.userId, adaSource);
    OptimisticOutbox bobOutbox(bobQueues, bob.userId, bobSource);
    const Instant now = Clock::instance().now();
    test::waitForTask(adaOutbox.enqueue(test::outboxText(QStringLiteral("a1"), ada.userId, now, sharedRoom)));
    test::waitForTask(adaOutbox.enqueue(test::outboxText(QStringLiteral("a2"), ada.userId, now, sharedRoom)));
    test::waitForTask(bobOutbox.enqueue(test::outboxText(QStringLiteral("b1"), bob.userId, now, sharedRoom)));

    const auto adaFile = adaQueues.queueFilePath(ada.userId);
    const auto bobFile = bobQueues.queueFilePath(bob.userId);
    ASSERT_TRUE(adaFile && bobFile);
    EXPECT_TRUE(adaFile->startsWith(adaSession.folder())) << adaFile->toStdString();
    EXPECT_TRUE(bobFile->startsWith(bobSession.folder())) << bobFile->toStdString();
    const auto rowsOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(rowsOf(*adaFile).contains(QStringLiteral("\"a2\"")));
    EXPECT_FALSE(rowsOf(*adaFile).contains(QStringLiteral("\"b1\"")));
    EXPECT_TRUE(rowsOf(*bobFile).contains(QStringLiteral("\"b1\"")));
    EXPECT_FALSE(rowsOf(*bobFile).contains(QStringLiteral("\"a1\"")));

    // Ada's sends land in her marks only.
    test::waitForTask(adaOutbox.drain());
    EXPECT_EQ(adaSource->sentIds, (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_TRUE(adaQueues.hasLanded(QStringLiteral("a1")));
    EXPECT_FALSE(bobQueues.hasLanded(QStringLiteral("a1")));
    EXPECT_TRUE(bobSource->sentIds.isEmpty());
    EXPECT_EQ(bobOutbox.length(), 1);

    // Bob's sign-out ends his outbox alone: Ada's epoch and her open outbox stay.
    const qint64 adaEpoch = adaQueues.releaseEpoch();
    test::waitForTask(bobQueues.clearAccountForSignOut(bob.userId));
    EXPECT_TRUE(bobOutbox.isReleased());
    EXPECT_FALSE(adaOutbox.isReleased());
    EXPECT_EQ(adaQueues.releaseEpoch(), adaEpoch);
    // Clearing a user the registry does not hold touches nothing of the other's.
    test::waitForTask(adaOutbox.enqueue(test::outboxText(QStringLiteral("a3"), ada.userId, now, sharedRoom)));
    test::waitForTask(bobQueues.clearAccountForSignOut(ada.userId));
    EXPECT_FALSE(adaOutbox.isReleased());
    EXPECT_TRUE(rowsOf(*adaFile).contains(QStringLiteral("\"a3\"")));
}


// Chat files sit in a private bucket: a session's media cache fetches a message's file through
// that account's own signed address, never its public one.
TEST_F(AccountSessionTest, ASessionsMediaAreFetchedThroughTheAccountsSignedAddresses)
{
    test::TestSession adaSession(process, ada);
    const QString base = process.backend().baseUrl().toString();
    // Signed addresses are taken only from the storage host.
    AppConstants::setStorageUrl(base);
    const auto noStorage = qScopeGuard([] { AppConstants::setStorageUrl(QString()); });
    const QString object = QStringLiteral("chat_uploads/r/plan.png");
    const auto asAda = [&](const QByteArray& method, const QString& path, const QByteArray& body, const QByteArray& type) {
        HttpRequest request;
        request.method = method;
        request.url = QUrl(base + path);
        request.bearerToken = ada.accessToken;
        request.body = body;
        request.setHeader("Content-Type", type);
        return test::waitForTask(HttpTransport::instance().send(request)).status;
    };
    ASSERT_EQ(asAda("POST", QStringLiteral("/storage/v1/object/documents/") + object, "bytes", "image/png"), 200);
    const Json message{{"id", "msg-plan"}, {"room_id", adaRoom}, {"content", ""}, {"message_type", "image"},
                       {"file_url", object}};
    ASSERT_EQ(asAda("POST", QStringLiteral("/api/v1/chat/send"), toJsonBytes(message), "application/json"), 200);
    process.backend()->clearRequestLog();

    const QString address = base + QStringLiteral("/storage/v1/object/public/documents/") + object;
    const std::optional<QString> path = test::waitForTask(
        adaSession.session().media().ensureCached(address, QStringLiteral("msg-plan"), MessageType::image));
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).isFile());
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/chat/media/msg-plan/signed-url")).size(), 1);
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/storage/v1/object/public/documents/") + object).size(), 0);
}

// A session's refresh can still be out when the test's session and its sign-in end: its answer
// then lands for a client that is gone and must end the refresh with nothing.
TEST_F(AccountSessionTest, ARefreshStillOutWhenTheSessionAndItsSignInEndEndsWithNothing)
{
    auto adaSession = std::make_unique<test::TestSession>(process, ada);
    process.backend()->holdAnswers("POST", QStringLiteral("/auth/v1/token"));
    QCoro::Task<std::optional<QString>> refreshing = adaSession->session().credentials().refreshedToken();
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    adaSession.reset();
    process.backend()->stopHolding();
    EXPECT_FALSE(test::waitForTask(std::move(refreshing)));
}


} // namespace
} // namespace tolvik
