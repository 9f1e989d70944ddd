#include "services/meetings/meeting_capture_outbox.h"

#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik {

TEST(MeetingCaptureOutboxTest, AFailedWriteIsTriedAgainWithoutAnotherChange)
{
    QTemporaryDir dir;
    // A file where the preferences folder should be: nothing can be written under it.
    const QString folder = dir.filePath(QStringLiteral("prefs"));
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString path = folder + QStringLiteral("/preferences.json");
    test::FakeClock clock;
    Preferences prefs(path);
    MeetingCaptureOutbox outbox(prefs, dir.filePath(QStringLiteral("MeetingRecordings")), clock);
    QSignalSpy failed(&prefs, &Preferences::writeFailed);

    const QString recording = outbox.recordingsRoot() + QStringLiteral("/r1");
    QDir().mkpath(recording);
    PendingCapture capture;
    capture.recordingId = QStringLiteral("r1");
    capture.captureKey = QStringLiteral("k1");
    capture.micPath = recording + QStringLiteral("/mic.m4a");
    outbox.put(capture);
    ASSERT_TRUE(failed.wait(2000));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    clock.advanceMs(MeetingCaptureOutbox::kWriteRetryMs);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the outbox was never written";
    const Json onDisk = Json::parse(written.readAll().toStdString());
    const Json list = Json::parse(onDisk[MeetingCaptureOutbox::kKey.toStdString()].get<std::string>());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["recordingId"], "r1");
}

} // namespace tolvik
