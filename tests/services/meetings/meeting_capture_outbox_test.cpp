#include "services/meetings/meeting_capture_outbox.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/capture_outbox_rows.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {

namespace {

const Instant kOutboxTestStart = Instant::fromMillis(1'900'000'000'000);

} // namespace

class MeetingCaptureOutboxTest : public ::testing::Test
{
protected:
    QString root() const { return dir.filePath(QStringLiteral("MeetingRecordings")); }
    QString databaseFile() const { return dir.filePath(MeetingCaptureOutbox::kDatabaseFileName); }

    // A capture whose mic file lies in its own recording folder.
    PendingCapture capture(const QString& id, CaptureStage stage = CaptureStage::pending)
    {
        const QString folder = root() + QLatin1Char('/') + id;
        QDir().mkpath(folder);
        PendingCapture made;
        made.recordingId = id;
        made.captureKey = QStringLiteral("key-") + id;
        made.appName = QStringLiteral("Zoom");
        made.micPath = folder + QStringLiteral("/mic.m4a");
        made.connectedAt = kOutboxTestStart;
        made.endedAt = kOutboxTestStart.plusMillis(60'000);
        made.stage = stage;
        made.userId = QStringLiteral("u1");
        return made;
    }

    std::unique_ptr<MeetingCaptureOutbox> open()
    {
        auto outbox = std::make_unique<MeetingCaptureOutbox>(prefs, root(), clock);
        test::waitForTask(outbox->ready());
        return outbox;
    }

    static QStringList ids(const QList<PendingCapture>& list)
    {
        QStringList out;
        for (const PendingCapture& one : list)
            out.append(one.recordingId);
        return out;
    }
    static QStringList ids(const QList<Json>& rows)
    {
        QStringList out;
        for (const Json& row : rows)
            out.append(QString::fromStdString(row["recordingId"].get<std::string>()));
        return out;
    }

    QTemporaryDir dir;
    test::FakeClock clock{kOutboxTestStart};
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
};

TEST_F(MeetingCaptureOutboxTest, MovesTheEarlierListIntoRowsOnceKeepingOrderAndEntries)
{
    PendingCapture stray = capture(QStringLiteral("stray"));
    stray.micPath = dir.filePath(QStringLiteral("Documents/x.m4a"));
    Json unreadable = capture(QStringLiteral("nomic")).toJson();
    unreadable.erase("micPath");
    const Json first = capture(QStringLiteral("r2"), CaptureStage::held).toJson();
    const Json second = capture(QStringLiteral("r1")).toJson();
    const Json earlier = Json::array({first, unreadable, stray.toJson(), second});
    prefs.setString(MeetingCaptureOutbox::kKey, QString::fromStdString(earlier.dump()));

    {
        const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
        EXPECT_EQ(ids(outbox->load()), QStringList({QStringLiteral("r2"), QStringLiteral("r1")}));
        EXPECT_EQ(outbox->load()[0].stage, CaptureStage::held);
        EXPECT_FALSE(outbox->problem());
        EXPECT_FALSE(prefs.contains(MeetingCaptureOutbox::kKey));
        test::waitForTask(outbox->flush());
        // The entries are stored in the form they had, one row each; the stray one is gone.
        const QList<Json> rows = test::storedCaptureRows(databaseFile());
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0], first);
        EXPECT_EQ(rows[1], second);
    }
    Preferences reread(prefs.filePath());
    EXPECT_FALSE(reread.contains(MeetingCaptureOutbox::kKey));
    const std::unique_ptr<MeetingCaptureOutbox> again = open();
    EXPECT_EQ(ids(again->load()), QStringList({QStringLiteral("r2"), QStringLiteral("r1")}));
}

TEST_F(MeetingCaptureOutboxTest, AnEarlierListThatDoesNotReadIsKeptAndTold)
{
    // Text cut short, JSON of another shape, and a value of another type.
    const QStringList texts{QStringLiteral("[{\"recordingId\":\"r1\",\"captureKey\""), QStringLiteral("{\"r1\":{}}")};
    for (const QString& text : texts) {
        prefs.setString(MeetingCaptureOutbox::kKey, text);
        const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
        ASSERT_TRUE(outbox->problem()) << text.toStdString();
        EXPECT_EQ(prefs.getString(MeetingCaptureOutbox::kKey), text);
        // The queue itself still works, and the problem stays until the list is dealt with.
        outbox->put(capture(QStringLiteral("new")));
        test::waitForTask(outbox->flush());
        EXPECT_TRUE(outbox->problem());
        EXPECT_EQ(ids(test::storedCaptureRows(databaseFile())), QStringList{QStringLiteral("new")});
    }
    prefs.setInt(MeetingCaptureOutbox::kKey, 7);
    const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
    EXPECT_TRUE(outbox->problem());
    EXPECT_EQ(prefs.getInt(MeetingCaptureOutbox::kKey), 7);
}

TEST_F(MeetingCaptureOutboxTest, AMoveCutShortBeforeThePreferenceWentAddsNoDuplicates)
{
    PendingCapture sent = capture(QStringLiteral("r1"));
    {
        // The rows of the first move, and one change made after it.
        const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
        outbox->put(sent);
        outbox->put(capture(QStringLiteral("r2")));
        sent = sent.copyWith({.attempts = 3, .stage = CaptureStage::uploading});
        outbox->put(sent);
        test::waitForTask(outbox->flush());
    }
    // The preference is still there, as it was before the move.
    const Json earlier = Json::array(
        {capture(QStringLiteral("r1")).toJson(), capture(QStringLiteral("r2")).toJson(), capture(QStringLiteral("r3")).toJson()});
    prefs.setString(MeetingCaptureOutbox::kKey, QString::fromStdString(earlier.dump()));

    const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
    EXPECT_EQ(ids(outbox->load()), QStringList({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")}));
    EXPECT_EQ(outbox->find(QStringLiteral("r1")), sent);
    EXPECT_FALSE(prefs.contains(MeetingCaptureOutbox::kKey));
    test::waitForTask(outbox->flush());
    EXPECT_EQ(test::storedCaptureRows(databaseFile()).size(), 3);
}

TEST_F(MeetingCaptureOutboxTest, AThousandEntriesKeepTheirOrderAndAChangeWritesOneRow)
{
    QStringList expected;
    {
        const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
        for (int n = 0; n < 1000; ++n) {
            // Ids that sort differently from the queue order.
            const QString id = QStringLiteral("rec-%1").arg((n * 7919) % 1000);
            outbox->put(capture(id));
            expected.append(id);
        }
        test::waitForTask(outbox->flush());
        test::runOnCaptureOutbox(databaseFile(), QStringLiteral("CREATE TABLE touched (recording_id TEXT)"));
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            const QString row = QLatin1String(event) == QLatin1String("DELETE") ? QStringLiteral("old") : QStringLiteral("new");
            test::runOnCaptureOutbox(databaseFile(),
                                     QStringLiteral("CREATE TRIGGER touched_%1 AFTER %1 ON captures BEGIN INSERT INTO "
                                                    "touched VALUES (%2.recording_id); END")
                                         .arg(QLatin1String(event), row));
        }
        const QString changed = expected[500];
        outbox->put(outbox->find(changed)->copyWith({.attempts = 2}));
        ASSERT_TRUE(outbox->remove(expected[10]));
        outbox->put(capture(QStringLiteral("last")));
        test::waitForTask(outbox->flush());
        expected.removeAt(10);
        expected.append(QStringLiteral("last"));

        EXPECT_EQ(ids(test::storedCaptureRows(databaseFile())), expected);
        // Only the rows the three changes named were written.
        QStringList touched = test::captureOutboxTexts(databaseFile(), QStringLiteral("SELECT recording_id FROM touched"));
        touched.sort();
        QStringList named{changed, expected.last(), QStringLiteral("rec-%1").arg((10 * 7919) % 1000)};
        named.sort();
        EXPECT_EQ(touched, named);
    }
    const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
    EXPECT_EQ(ids(outbox->load()), expected);
    EXPECT_EQ(outbox->find(expected[499])->attempts, 2) << "the changed entry keeps its place";
}

TEST_F(MeetingCaptureOutboxTest, AFailedWriteIsToldKeptAndTriedAgain)
{
    const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
    outbox->put(capture(QStringLiteral("r1")));
    test::waitForTask(outbox->flush());
    // The file refuses new rows: every write of the outbox now fails as SQLite reports it.
    test::runOnCaptureOutbox(databaseFile(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON captures BEGIN "
                                                            "SELECT RAISE(ABORT, 'refused'); END"));
    QSignalSpy failed(outbox.get(), &MeetingCaptureOutbox::writeFailed);
    QSignalSpy problems(outbox.get(), &MeetingCaptureOutbox::problemChanged);
    outbox->put(capture(QStringLiteral("r2")));
    EXPECT_THROW(test::waitForTask(outbox->flush()), std::exception);
    EXPECT_EQ(failed.size(), 1);
    ASSERT_TRUE(outbox->problem());
    EXPECT_EQ(problems.size(), 1);
    EXPECT_TRUE(outbox->find(QStringLiteral("r2")));

    test::runOnCaptureOutbox(databaseFile(), QStringLiteral("DROP TRIGGER refuse"));
    clock.advanceMs(MeetingCaptureOutbox::kWriteRetryMs);
    test::waitForTask(outbox->flush());
    EXPECT_FALSE(outbox->problem());
    EXPECT_EQ(ids(test::storedCaptureRows(databaseFile())), QStringList({QStringLiteral("r1"), QStringLiteral("r2")}));
}

TEST_F(MeetingCaptureOutboxTest, AStoreThatCannotOpenKeepsTheEarlierListAndSaysSo)
{
    // A folder where the database file should be.
    ASSERT_TRUE(QDir().mkpath(databaseFile() + QStringLiteral("/x")));
    const QString earlier = QString::fromStdString(Json::array({capture(QStringLiteral("r1")).toJson()}).dump());
    prefs.setString(MeetingCaptureOutbox::kKey, earlier);

    const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
    EXPECT_TRUE(outbox->problem());
    EXPECT_EQ(prefs.getString(MeetingCaptureOutbox::kKey), earlier);
    outbox->put(capture(QStringLiteral("r2")));
    EXPECT_TRUE(outbox->find(QStringLiteral("r2")));
    EXPECT_THROW(test::waitForTask(outbox->flush()), std::exception);
}

TEST_F(MeetingCaptureOutboxTest, ChangesLeftWhenItClosesAreWritten)
{
    {
        const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
        // The first goes at once; the others wait behind it when the outbox goes.
        outbox->put(capture(QStringLiteral("r1")));
        outbox->put(capture(QStringLiteral("r2")));
        outbox->put(capture(QStringLiteral("r1"), CaptureStage::held));
    }
    const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
    EXPECT_EQ(ids(outbox->load()), QStringList({QStringLiteral("r1"), QStringLiteral("r2")}));
    EXPECT_EQ(outbox->find(QStringLiteral("r1"))->stage, CaptureStage::held);
}

TEST_F(MeetingCaptureOutboxTest, ChangesMadeWhileLoadingWinOverTheStoredRows)
{
    {
        const std::unique_ptr<MeetingCaptureOutbox> outbox = open();
        for (const char* id : {"r1", "r2", "r3"})
            outbox->put(capture(QString::fromLatin1(id)));
        test::waitForTask(outbox->flush());
    }
    auto outbox = std::make_unique<MeetingCaptureOutbox>(prefs, root(), clock);
    ASSERT_FALSE(outbox->isReady());
    outbox->put(capture(QStringLiteral("r1"), CaptureStage::held));
    outbox->put(capture(QStringLiteral("r2")));
    EXPECT_TRUE(outbox->remove(QStringLiteral("r2")));
    outbox->put(capture(QStringLiteral("r4")));
    test::waitForTask(outbox->ready());

    EXPECT_EQ(ids(outbox->load()), QStringList({QStringLiteral("r1"), QStringLiteral("r3"), QStringLiteral("r4")}));
    EXPECT_EQ(outbox->find(QStringLiteral("r1"))->stage, CaptureStage::held);
    test::waitForTask(outbox->flush());
    EXPECT_EQ(ids(test::storedCaptureRows(databaseFile())),
              QStringList({QStringLiteral("r1"), QStringLiteral("r3"), QStringLiteral("r4")}));
}

} // namespace tolvik
