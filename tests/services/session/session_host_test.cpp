#include "services/session/session_host.h"

#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_database_helper.h"
#include "services/account/account_cleanup.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tolvik {
namespace {

// Records when an upper layer's part of a session goes.
class SessionHostRecordingPart final : public SessionPart
{
public:
    SessionHostRecordingPart(QStringList& log, QString userId) : _log(log), _userId(std::move(userId))
    {
        _log << QStringLiteral("part made ") + _userId;
    }
    ~SessionHostRecordingPart() override { _log << QStringLiteral("part gone ") + _userId; }

private:
    QStringList& _log;
    QString _userId;
};

class SessionHostTest : public ::testing::Test
{
protected:
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"))};
    QStringList log;
};

// The host tells holders of a session only once its database is bound to the user, ends the
// former user's session (parts first) before the next one is made, and tells no session between.
TEST_F(SessionHostTest, ASwitchEndsTheFormerSessionBeforeTheNextIsMadeAndToldBoundOnly)
{
    SessionHost host(process.context());
    host.addPartMaker([this](AccountSession& session) {
        session.adopt(std::make_unique<SessionHostRecordingPart>(log, session.userId()));
    });
    QObject::connect(&host, &SessionHost::sessionChanged, [&](AccountSession* session) {
        if (!session) {
            log << QStringLiteral("changed to none");
            return;
        }
        const std::optional<QString> owner = session->chatDatabase().ownership().activeOwnerId();
        log << QStringLiteral("changed to ") + session->userId() + QStringLiteral(" owned by ") + owner.value_or("none");
        EXPECT_EQ(host.current(), session);
    });

    AccountSession* first = test::waitForTask(host.begin(ada.credentials()));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->part<SessionHostRecordingPart>(), nullptr);
    EXPECT_EQ(test::waitForTask(host.begin(ada.credentials())), first);
    test::waitForTask(host.begin(bob.credentials()));
    test::waitForTask(host.end());
    test::waitForTask(host.end()); // nothing left to end

    const QString adaId = ada.account().userId;
    const QString bobId = bob.account().userId;
    EXPECT_EQ(log, (QStringList{
                       QStringLiteral("part made ") + adaId,
                       QStringLiteral("changed to ") + adaId + QStringLiteral(" owned by ") + adaId,
                       QStringLiteral("changed to none"),
                       QStringLiteral("part gone ") + adaId,
                       QStringLiteral("part made ") + bobId,
                       QStringLiteral("changed to ") + bobId + QStringLiteral(" owned by ") + bobId,
                       QStringLiteral("changed to none"),
                       QStringLiteral("part gone ") + bobId,
                   }));
    EXPECT_EQ(host.current(), nullptr);
}

// One slot of sign-out runs the session's clearers, then the process's; signed out, only the
// process's.
TEST_F(SessionHostTest, ASlotRunsTheSessionsClearersThenTheProcesss)
{
    SessionHost host(process.context());
    process.context().slots.add(AccountSlot::ChatDatabaseSignOut, [this](AccountSlotContext) -> QCoro::Task<void> {
        log << QStringLiteral("process");
        co_return;
    });
    AccountSession* session = test::waitForTask(host.begin(ada.credentials()));
    session->teardown().add(AccountSlot::ChatDatabaseSignOut, [this](AccountSlotContext) -> QCoro::Task<void> {
        log << QStringLiteral("session");
        co_return;
    });
    AccountSlotContext leaving;
    leaving.oldUserId = ada.account().userId;
    test::waitForTask(host.runSlot(AccountSlot::ChatDatabaseSignOut, leaving));
    // The session's own database clearer ran too: the signed-in account is forgotten.
    EXPECT_EQ(session->chatDatabase().ownership().signedInUserId(), std::nullopt);
    test::waitForTask(host.end());
    test::waitForTask(host.runSlot(AccountSlot::ChatDatabaseSignOut, leaving));
    EXPECT_EQ(log, (QStringList{QStringLiteral("session"), QStringLiteral("process"), QStringLiteral("process")}));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// Binds that overlap (the restore and the saved user's view both bind at start) run one after
// the other: the same user twice gets one session, and a switch in between ends the first.
TEST_F(SessionHostTest, OverlappingBindsMakeOneSessionPerUserInTheOrderCalled)
{
    SessionHost host(process.context());
    host.addPartMaker([this](AccountSession& session) {
        session.adopt(std::make_unique<SessionHostRecordingPart>(log, session.userId()));
    });
    QCoro::Task<AccountSession*> first = host.begin(ada.credentials());
    QCoro::Task<AccountSession*> again = host.begin(ada.credentials());
    AccountSession* made = test::waitForTask(std::move(first));
    EXPECT_EQ(test::waitForTask(std::move(again)), made);
    EXPECT_EQ(log, QStringList{QStringLiteral("part made ") + ada.account().userId});

    QCoro::Task<AccountSession*> toBob = host.begin(bob.credentials());
    QCoro::Task<void> ending = host.end();
    test::waitForTask(std::move(toBob));
    test::waitForTask(std::move(ending));
    EXPECT_EQ(host.current(), nullptr);
    EXPECT_EQ(log.size(), 4); // Ada's part made and gone, Bob's made and gone
}

} // namespace
} // namespace tolvik
