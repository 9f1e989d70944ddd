#include "services/session/share_queue_intake.h"

#include "database/cache/app_databases_path.h"
#include "services/account/account_cleanup.h"
#include "services/chat/share/share_processor.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace tolvik {
namespace {

class ShareQueueIntakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        ada = process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        const QString team = process.backend()->createTeam(QStringLiteral("Ops"), QStringLiteral("team"), ada.userId);
        room = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Plans"), team, ada.userId,
                                             {ada.userId, bob.userId});
        intake.registerAccountSlots(slots);
    }
    void TearDown() override { setAppDatabasesPathForTesting(QString()); }

    ShareQueueItem textFor(const QString& roomId, const QString& text) const
    {
        ShareQueueItem item;
        item.batchId = QStringLiteral("b-") + text;
        item.chatId = roomId;
        item.type = QStringLiteral("text");
        item.content = text;
        item.messageId = QStringLiteral("m-") + text;
        return item;
    }
    static std::optional<ShareItemStatus> statusOf(SharedMediaQueue& queue, const QString& batch)
    {
        for (const ShareQueueItem& item : test::waitForTask(queue.snapshot())) {
            if (item.batchId == batch)
                return item.status;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    test::TestProcessContext process;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString room;
    AccountSlots slots;
    ShareQueueIntake intake{dir.filePath(QStringLiteral("staging"))};
};

// A share queued before anyone signs in is not sent (nor failed) until an account's session has
// the queue; the first account adopts it and it goes out over that account's chat service.
TEST_F(ShareQueueIntakeTest, AShareBeforeSignInWaitsAndGoesOutThroughTheFirstAccountsSession)
{
    test::waitForTask(intake.start());
    SharedMediaQueue* waiting = intake.waiting();
    ASSERT_TRUE(waiting && waiting->isOpen());
    test::waitForTask(waiting->enqueueBatch({textFor(room, QStringLiteral("early"))}));
    process.clock().advanceMs(60'000);
    EXPECT_EQ(statusOf(*waiting, QStringLiteral("b-early")), ShareItemStatus::queued);

    test::TestSession adaSession(process, ada);
    test::waitForTask(slots.run(AccountSlot::ShareQueueAdopt, AccountSlotContext{std::nullopt, ada.userId}));
    intake.handTo(adaSession.session());
    EXPECT_EQ(intake.waiting(), nullptr);
    SharedMediaQueue& queue = SharedMediaQueue::of(adaSession.session());
    EXPECT_EQ(&queue, waiting);
    EXPECT_EQ(queue.ownerUserId(), ada.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return statusOf(queue, QStringLiteral("b-early")) == ShareItemStatus::sent; }));
    // Sent as Ada, with her token.
    const auto sends = process.backend()->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST");
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends.first().header("authorization"),
              ("Bearer " + adaSession.session().credentials().currentToken().value_or(QString())).toUtf8());

    // The account's sign-out closes its queue.
    test::waitForTask(adaSession.session().teardown().run(AccountSlot::ShareQueueDetach, AccountSlotContext{ada.userId, {}}));
    EXPECT_FALSE(queue.isOpen());
}

// At a switch the leaving account's queue closes and the next account's own file is opened in the
// binding steps and handed to its session; a bare session opens its own.
TEST_F(ShareQueueIntakeTest, TheNextAccountGetsAQueueOfItsOwnFile)
{
    test::waitForTask(intake.start());
    test::TestSession adaSession(process, ada);
    test::waitForTask(slots.run(AccountSlot::ShareQueueAdopt, AccountSlotContext{std::nullopt, ada.userId}));
    intake.handTo(adaSession.session());
    SharedMediaQueue& adaQueue = SharedMediaQueue::of(adaSession.session());

    test::TestSession bobSession(process, bob);
    const AccountSlotContext toBob{ada.userId, bob.userId};
    test::waitForTask(adaSession.session().teardown().run(AccountSlot::ShareQueueReopen, toBob));
    test::waitForTask(slots.run(AccountSlot::ShareQueueReopen, toBob));
    EXPECT_FALSE(adaQueue.isOpen());
    intake.handTo(bobSession.session());
    SharedMediaQueue& bobQueue = SharedMediaQueue::of(bobSession.session());
    EXPECT_NE(&bobQueue, &adaQueue);
    EXPECT_TRUE(bobQueue.isOpen());
    EXPECT_EQ(bobQueue.ownerUserId(), bob.userId);
    EXPECT_TRUE(QFileInfo::exists(appDatabaseFile(*SharedMediaQueue::databaseFileName(bob.userId))));

    test::TestSession cySession(process, process.account(QStringLiteral("cy@example.com")));
    SharedMediaQueue& cyQueue = SharedMediaQueue::of(cySession.session());
    ASSERT_TRUE(test::pumpUntil([&] { return cyQueue.isOpen(); }));
    EXPECT_EQ(cyQueue.ownerUserId(), cySession.session().userId());
}

// The intake can end while the leaving account's queue closes: the next account's queue is then
// never opened, and nothing is written to an intake that is gone.
TEST_F(ShareQueueIntakeTest, AnIntakeEndingWhileTheOldQueueClosesOpensNoQueueForTheNext)
{
    auto ending = std::make_unique<ShareQueueIntake>(dir.filePath(QStringLiteral("staging-ending")));
    AccountSlots endingSlots;
    ending->registerAccountSlots(endingSlots);
    test::waitForTask(ending->start());
    SharedMediaQueue* leaving = ending->waiting();
    ASSERT_TRUE(leaving && leaving->isOpen());
    const QString bobFile = appDatabaseFile(*SharedMediaQueue::databaseFileName(bob.userId));

    auto reopening = endingSlots.run(AccountSlot::ShareQueueReopen, AccountSlotContext{std::nullopt, bob.userId});
    ASSERT_EQ(ending->waiting(), leaving) << "the old queue closed without waiting";
    ending.reset();
    test::waitForTask(std::move(reopening));
    test::drainEvents();
    EXPECT_FALSE(QFileInfo::exists(bobFile)) << "a queue was opened for an intake that is gone";
}

} // namespace
} // namespace tolvik
