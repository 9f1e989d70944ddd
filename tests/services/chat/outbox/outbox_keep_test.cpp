#include "outbox_test_support.h"

#include "services/account/account_cleanup.h"
#include "services/session/account_session.h"
#include "services/chat/outbox/outbox_entry.h"
#include "services/http/transport_error.h"
#include "utils/time/iso_time.h"

namespace tolvik::test {
namespace {

class OutboxKeepTest : public OutboxTest
{
protected:
    std::shared_ptr<FakeMessageSource> source = std::make_shared<FakeMessageSource>();
    const qint64 thirtyDaysMs = qint64(30) * 24 * 3600 * 1000;

    QString in30Days() const { return formatWireTime(clock.now().plusMillis(thirtyDaysMs)); }
};

TEST_F(OutboxKeepTest, KeepingAQueuedTextMarksItsRowLateOnce)
{
    source->gate.emplace();
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    const ChatMessage m = text(QStringLiteral("m1"), QStringLiteral("u1"));
    waitForTask(outbox.enqueue(m));

    EXPECT_EQ(waitForTask(outbox.keep(m)), KeepResult::saved);
    Json rows = rowsOf(QStringLiteral("u1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["late"], true);
    EXPECT_EQ(rows[0]["lateUntil"].get<QString>(), in30Days());
    QStringList keys;
    for (auto it = rows[0].begin(); it != rows[0].end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, (QStringList{"id", "retryCount", "failed", "late", "lateUntil", "message"}));
    ASSERT_EQ(outbox.kept().size(), 1);

    // Kept already: nothing is written again, the deadline stays.
    clock.advanceMs(5000);
    EXPECT_EQ(waitForTask(outbox.keep(m)), KeepResult::saved);
    rows = rowsOf(QStringLiteral("u1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["lateUntil"].get<QString>(), formatWireTime(clock.now().plusMillis(thirtyDaysMs - 5000)));
    EXPECT_TRUE(droppedCopies.contains(QStringLiteral("m1:deleted")));
}

TEST_F(OutboxKeepTest, OnlyUnsentPlainTextOfTheAccountIsKept)
{
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    ChatMessage image = text(QStringLiteral("img"), QStringLiteral("u1"));
    image.messageType = MessageType::image;
    EXPECT_EQ(waitForTask(outbox.keep(image)), KeepResult::failed);
    EXPECT_EQ(waitForTask(outbox.keep(text(QStringLiteral("other"), QStringLiteral("u2")))), KeepResult::failed);

    // A text that landed through a direct send is not kept.
    const ChatMessage sent = text(QStringLiteral("direct"), QStringLiteral("u1"));
    const auto direct = waitForTask(outboxes->sendDirect<int>(
        sent, [] { return false; }, []() -> QCoro::Task<int> { co_return 7; }));
    EXPECT_EQ(direct.result, 7);
    EXPECT_FALSE(direct.keepResult);
    EXPECT_EQ(waitForTask(outbox.keep(sent)), KeepResult::alreadySent);
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("u1"))));
}

TEST_F(OutboxKeepTest, TextKeptForAnUnboundAuthorWaitsInCreationOrderAndIsSentAtTheirNextBinding)
{
    const ChatMessage later = text(QStringLiteral("later"), QStringLiteral("u2"), 1000);
    const ChatMessage earlier = text(QStringLiteral("earlier"), QStringLiteral("u2"), 5000);
    EXPECT_EQ(waitForTask(outboxes->keepForAuthor(later)), KeepResult::saved);
    EXPECT_EQ(waitForTask(outboxes->keepForAuthor(earlier)), KeepResult::saved);
    EXPECT_EQ(idsInFile(QStringLiteral("u2")), (QStringList{"earlier", "later"}));

    OutboxChatStateHarness state(*outboxes);
    waitForTask(state.bind(QStringLiteral("u2"), source).restoreAndDrain());
    ASSERT_EQ(state.kept.size(), 1);
    EXPECT_EQ(state.kept[0].size(), 2);
    // The drain the kept text started runs on its own, writing after each send.
    EXPECT_TRUE(pumpUntil([&] { return state.sent.size() == 2 && rowsOf(QStringLiteral("u2")) == Json::array(); }));
    EXPECT_EQ(state.sentIds(), (QStringList{"earlier", "later"}));
}

TEST_F(OutboxKeepTest, DirectSendKeepsTheTextWhenItsAuthorLeftDuringTheSend)
{
    bool signedOut = false;
    const ChatMessage reply = text(QStringLiteral("reply"), QStringLiteral("u1"));
    const auto kept = waitForTask(outboxes->sendDirect<int>(
        reply, [&] { return signedOut; },
        [&]() -> QCoro::Task<int> {
            signedOut = true;
            throw TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused"));
            co_return 0;
        }));
    EXPECT_EQ(kept.keepResult, KeepResult::saved);
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"reply"}));

    // Without `keepInstead` the failure reaches the caller.
    EXPECT_THROW(waitForTask(outboxes->sendDirect<int>(
                     text(QStringLiteral("r2"), QStringLiteral("u1")), [] { return false; },
                     []() -> QCoro::Task<int> {
                         throw std::runtime_error("refused");
                         co_return 0;
                     })),
                 std::runtime_error);
}

TEST_F(OutboxKeepTest, SignOutKeepsUnsentTextAndEndsTheOutbox)
{
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    source->failOnce(QStringLiteral("bad"), std::make_exception_ptr(BackendHttpException("send", 400, "no")));
    waitForTask(outbox.enqueue(text(QStringLiteral("bad"), QStringLiteral("u1"))));
    waitForTask(outbox.drain()); // "bad" fails for good: not kept
    ChatMessage image = text(QStringLiteral("img"), QStringLiteral("u1"));
    image.messageType = MessageType::image;
    waitForTask(outbox.enqueue(image));
    waitForTask(outbox.enqueue(text(QStringLiteral("queued"), QStringLiteral("u1"))));
    waitForTask(outbox.keep(text(QStringLiteral("keptBefore"), QStringLiteral("u1"), 10)));

    // The sign-out path reaches the bound outbox through the account's clearers.
    AccountSlots slots;
    SessionBorrowed members;
    members.outbox = outboxes.get();
    addAccountMemberClearers(slots, members);
    AccountSlotContext leaving;
    leaving.oldUserId = QStringLiteral("u1");
    waitForTask(slots.run(AccountSlot::ChatDatabaseSignOut, leaving));

    // Kept text sits by creation time: the earlier text first.
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"keptBefore", "queued"}));
    for (const Json& row : rowsOf(QStringLiteral("u1"))) {
        EXPECT_EQ(row["late"], true);
        EXPECT_FALSE(outboxRowHasExpired(row, clock.now()));
    }
    try {
        waitForTask(outbox.enqueue(text(QStringLiteral("after"), QStringLiteral("u1"))));
        ADD_FAILURE() << "enqueue after sign-out succeeded";
    } catch (const OutboxEndedException& e) {
        EXPECT_STREQ(e.what(), "OutboxEndedException: this account is signed out here");
    }
    // The chat state's own call answers the same result.
    waitForTask(outbox.clearForUser());

    // The next binding of that user announces the kept texts and sends them.
    OutboxChatStateHarness next(*outboxes);
    waitForTask(next.bind(QStringLiteral("u1"), source).restoreAndDrain());
    ASSERT_EQ(next.kept.size(), 1);
    EXPECT_EQ(next.kept[0].size(), 2);
    // The drain the kept text started runs on its own, writing after each send.
    EXPECT_TRUE(pumpUntil([&] { return next.sent.size() == 2 && rowsOf(QStringLiteral("u1")) == Json::array(); }));
    EXPECT_EQ(next.sentIds(), (QStringList{"keptBefore", "queued"}));
}

TEST_F(OutboxKeepTest, AnEnqueueOvertakenBySignOutKeepsItsTextForItsAuthor)
{
    OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
    waitForTask(outbox.retry(QStringLiteral("load")));
    // Another piece of work holds the message's turn while sign-out happens.
    Completer<void> holding;
    auto holder = outboxes->queueCopy(QStringLiteral("late"), [&]() -> QCoro::Task<void> {
        co_await holding.task();
    });
    auto enqueue = outbox.enqueue(text(QStringLiteral("late"), QStringLiteral("u1")));
    waitForTask(outbox.clearForUser());
    holding.complete();
    waitForTask(std::move(holder));
    waitForTask(std::move(enqueue));
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"late"}));
    EXPECT_EQ(rowsOf(QStringLiteral("u1"))[0]["late"], true);
}

TEST_F(OutboxKeepTest, SignOutWithNoOutboxBoundStillKeepsTheFilesText)
{
    source->gate.emplace();
    {
        OptimisticOutbox outbox(*outboxes, QStringLiteral("u1"), source);
        waitForTask(outbox.enqueue(text(QStringLiteral("queued"), QStringLiteral("u1"))));
        ChatMessage image = text(QStringLiteral("img"), QStringLiteral("u1"));
        image.messageType = MessageType::image;
        waitForTask(outbox.enqueue(image));
    }
    waitForTask(outboxes->clearAccountForSignOut(QStringLiteral("u1")));
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"queued"}));
    EXPECT_EQ(rowsOf(QStringLiteral("u1"))[0]["late"], true);
}

TEST_F(OutboxKeepTest, AccountSwitchOnlyReleasesAndLeavesTheFile)
{
    OutboxChatStateHarness state(*outboxes);
    OptimisticOutbox& outbox = state.bind(QStringLiteral("u1"), source);
    source->gate.emplace();
    waitForTask(outbox.enqueue(text(QStringLiteral("m1"), QStringLiteral("u1"))));
    const QByteArray before = readFile(fileOf(QStringLiteral("u1")));

    AccountSlots slots;
    SessionBorrowed members;
    members.outbox = outboxes.get();
    addAccountMemberClearers(slots, members);
    AccountSlotContext switching;
    switching.oldUserId = QStringLiteral("u1");
    switching.newUserId = QStringLiteral("u2");
    const auto epoch = outboxes->releaseEpoch();
    waitForTask(slots.run(AccountSlot::ChatDatabaseClearAll, switching));
    EXPECT_TRUE(outbox.isReleased());
    EXPECT_EQ(outboxes->releaseEpoch(), epoch + 1);
    EXPECT_EQ(readFile(fileOf(QStringLiteral("u1"))), before);
    // A released outbox still takes messages, straight into its file.
    waitForTask(outbox.enqueue(text(QStringLiteral("m2"), QStringLiteral("u1"))));
    EXPECT_EQ(idsInFile(QStringLiteral("u1")), (QStringList{"m1", "m2"}));
}

} // namespace
} // namespace tolvik::test
