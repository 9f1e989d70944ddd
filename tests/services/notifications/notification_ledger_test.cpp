#include "services/notifications/notification_ledger.h"

#include "platform/linux/notification_ledger_file.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace tolvik {
namespace {

const QString kLedgerChannel = QStringLiteral("tolvik/notification_ledger");

// A host that keeps one record per user in memory and answers only
// "readAll"/"writeAll", as a host without the locked claim would.
struct LedgerTestHost
{
    test::RecordingHostChannels channels;
    std::map<QString, Json> records;

    LedgerTestHost()
    {
        channels.setHandler(kLedgerChannel, [this](QString method, Json args) -> QCoro::Task<Json> {
            const QString user = QString::fromStdString(args["userId"].get<std::string>());
            if (method == u"readAll")
                co_return records.count(user) ? records[user] : Json();
            if (method == u"writeAll") {
                records[user] = args["map"];
                co_return Json();
            }
            throw HostChannelNotImplementedError(kLedgerChannel, method);
        });
    }
};

TEST(NotificationLedgerTest, ClaimsOnceWithinTheWindowThroughReadAndWrite)
{
    test::FakeClock clock;
    LedgerTestHost host;
    NotificationLedger ledger = NotificationLedger::forUser(QStringLiteral("u1"), &host.channels);
    const qint64 now = clock.now().millis();

    EXPECT_TRUE(test::waitForTask(ledger.tryClaim(QStringLiteral("a1"))));
    EXPECT_EQ(host.records[QStringLiteral("u1")], (Json{{"a1", now}}));
    host.channels.clearCalls();
    EXPECT_FALSE(test::waitForTask(ledger.tryClaim(QStringLiteral("a1"))));
    // A refused claim writes nothing.
    EXPECT_TRUE(host.channels.callsTo(kLedgerChannel, QStringLiteral("writeAll")).isEmpty());
    EXPECT_TRUE(test::waitForTask(ledger.wasClaimed(QStringLiteral("a1"))));
    // Another user's record is separate.
    EXPECT_TRUE(test::waitForTask(NotificationLedger::forUser(QStringLiteral("u2"), &host.channels)
                                      .tryClaim(QStringLiteral("a1"))));
}

TEST(NotificationLedgerTest, WindowEdgesAndExpiredEntriesDropped)
{
    const qint64 now = 10'000'000;
    const LedgerEntries entries{{QStringLiteral("old"), now - 600'000},
                                {QStringLiteral("held"), now - 599'999},
                                {QStringLiteral("future"), now + 5'000}};
    EXPECT_FALSE(NotificationLedger::decideWasClaimed(entries, QStringLiteral("old"), now));
    EXPECT_TRUE(NotificationLedger::decideWasClaimed(entries, QStringLiteral("held"), now));
    EXPECT_FALSE(NotificationLedger::decideWasClaimed(entries, QStringLiteral("none"), now));

    const LedgerDecision expired = NotificationLedger::decideClaim(entries, QStringLiteral("old"), now);
    EXPECT_TRUE(expired.claimed);
    EXPECT_EQ(expired.entries, (LedgerEntries{{QStringLiteral("old"), now},
                                              {QStringLiteral("held"), now - 599'999},
                                              {QStringLiteral("future"), now + 5'000}}));
    const LedgerDecision held = NotificationLedger::decideClaim(entries, QStringLiteral("held"), now);
    EXPECT_FALSE(held.claimed);
    EXPECT_FALSE(NotificationLedger::decideClaim(entries, QStringLiteral("future"), now).claimed);
}

TEST(NotificationLedgerTest, BrokenLedgerShowsRatherThanLoses)
{
    test::RecordingHostChannels noHandler;
    NotificationLedger missing = NotificationLedger::forUser(QStringLiteral("u1"), &noHandler);
    EXPECT_TRUE(test::waitForTask(missing.tryClaim(QStringLiteral("a1"))));
    EXPECT_FALSE(test::waitForTask(missing.wasClaimed(QStringLiteral("a1"))));
    test::waitForTask(missing.primeUser());

    LedgerTestHost host;
    host.records[QStringLiteral("u1")] = Json{{"a1", "yesterday"}};
    NotificationLedger broken = NotificationLedger::forUser(QStringLiteral("u1"), &host.channels);
    EXPECT_TRUE(test::waitForTask(broken.tryClaim(QStringLiteral("a1"))));
    EXPECT_FALSE(test::waitForTask(broken.wasClaimed(QStringLiteral("a1"))));
}

TEST(NotificationLedgerTest, LinuxHostKeepsOneFilePerUserAndClaimsUnderTheLock)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    HostChannels channels;
    channels.setHandler(kLedgerChannel, NotificationLedgerFile::channelHandler(dir.path()));
    NotificationLedger first = NotificationLedger::forUser(QStringLiteral("u1"), &channels);
    NotificationLedger second = NotificationLedger::forUser(QStringLiteral("u1"), &channels);

    EXPECT_TRUE(test::waitForTask(first.tryClaim(QStringLiteral("a1"))));
    EXPECT_FALSE(test::waitForTask(second.tryClaim(QStringLiteral("a1"))));
    EXPECT_TRUE(test::waitForTask(second.wasClaimed(QStringLiteral("a1"))));
    clock.advanceMs(600'000);
    EXPECT_FALSE(test::waitForTask(second.wasClaimed(QStringLiteral("a1"))));
    EXPECT_TRUE(test::waitForTask(second.tryClaim(QStringLiteral("a1"))));

    // "readAll" answers what the last "writeAll" stored; a user without a file has nothing.
    test::waitForTask(channels.invoke(kLedgerChannel, QStringLiteral("writeAll"),
                                      Json{{"userId", "u2"}, {"map", {{"x", 5}}}}));
    EXPECT_EQ(test::waitForTask(channels.invoke(kLedgerChannel, QStringLiteral("readAll"), Json{{"userId", "u2"}})),
              (Json{{"x", 5}}));
    EXPECT_TRUE(test::waitForTask(channels.invoke(kLedgerChannel, QStringLiteral("readAll"), Json{{"userId", "u3"}}))
                    .is_null());
    // A user id that cannot name a file is refused, never turned into a path.
    EXPECT_THROW(test::waitForTask(channels.invoke(kLedgerChannel, QStringLiteral("readAll"),
                                                   Json{{"userId", "../x"}})),
                 HostChannelError);
}

TEST(NotificationLedgerTest, TwoLedgersOnOneFileClaimingAtOnceHaveOneWinner)
{
    QTemporaryDir dir;
    const qint64 now = 1'000'000;
    for (int round = 0; round < 3; ++round) {
        const QString id = QStringLiteral("alert-") + QString::number(round);
        std::atomic<int> wins = 0;
        std::atomic<bool> go = false;
        auto claimer = [&] {
            std::optional<NotificationLedgerFile> file = NotificationLedgerFile::forUser(dir.path(), QStringLiteral("u1"));
            while (!go.load()) {
            }
            if (file->claim(id, now))
                ++wins;
        };
        QThread* a = QThread::create(claimer);
        QThread* b = QThread::create(claimer);
        a->start();
        b->start();
        go = true;
        a->wait();
        b->wait();
        delete a;
        delete b;
        EXPECT_EQ(wins.load(), 1) << id.toStdString();
    }
    const std::optional<NotificationLedgerFile> file = NotificationLedgerFile::forUser(dir.path(), QStringLiteral("u1"));
    EXPECT_EQ(file->readAll()->size(), 3);
}

} // namespace
} // namespace tolvik
