// The user's tracker folder and quitting: files first, the last upload after.
#include "services/desktop_tracker/tracker_run_files.h"

#include "services/desktop_tracker/tracker_engine.h"
#include "services/desktop_tracker/tracker_local_details.h"
#include "services/desktop_tracker/tracker_queue.h"
#include "services/desktop_tracker/tracker_upload.h"
#include "support/fakes/fake_clock.h"
#include "support/release_gate.h"
#include "support/wait_for_task.h"
#include "tracker_engine_script.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using namespace tracker_script;

TEST(TrackerRunFilesTest, OneFolderPerSafeUserIdWithPrivateModes)
{
    QTemporaryDir appData;
    EXPECT_FALSE(TrackerRunFiles::forUser(appData.path(), QStringLiteral("../other")));
    EXPECT_FALSE(TrackerRunFiles::forUser(appData.path(), QString()));
    const std::optional<TrackerRunFiles> files = TrackerRunFiles::forUser(appData.path(), QStringLiteral("u-1"));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->folder(), appData.path() + QStringLiteral("/time-tracker/u-1"));
    EXPECT_FALSE(files->read(TrackerRunFiles::kQueue));
    ASSERT_TRUE(files->write(TrackerRunFiles::kQueue, "{}"));
    EXPECT_EQ(files->read(TrackerRunFiles::kQueue), QByteArray("{}"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(files->pathOf(TrackerRunFiles::kQueue)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(files->folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

class TrackerQuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = TrackerRunFiles::forUser(appData.path(), QStringLiteral("u1"));
        clockNow.setWallClock(clock(10, 5));
        engine.appSwitched(clock(10, 0), QStringLiteral("com.editor"), QStringLiteral("Editor"), false);
        engine.windowTitle(clock(10, 0), QStringLiteral("plan.txt"));
        for (int s = 10; s <= 300; s += 10)
            engine.tick(clock(10, 0, s));
    }

    std::optional<TrackerBlock> queuedClosedBlock() const
    {
        TrackerQueue stored;
        stored.load(*files->read(TrackerRunFiles::kQueue));
        const std::optional<TrackerBatch> batch = stored.take(clock(10, 5));
        if (!batch)
            return std::nullopt;
        for (const TrackerBlock& block : batch->blocks)
            if (block.endedAt)
                return block;
        return std::nullopt;
    }

    QTemporaryDir appData;
    std::optional<TrackerRunFiles> files;
    test::FakeClock clockNow;
    TrackerQueue queue;
    TrackerLocalDetails details;
    int ids = 0;
    TrackerEngine engine{[this] { return QStringLiteral("q-%1").arg(++ids); }, [this](const TrackerBlock& block) { queue.upsert(block); },
                         [this](const QString& clientId, Instant at, const std::optional<QString>& title,
                                const std::optional<QString>& domain, const QString& appId) { details.add(clientId, at, title, domain, appId); },
                         [this](const QString& clientId, const TrackerResource& resource, Instant from, Instant to) {
                             details.addSpan(clientId, resource, from, to);
                         },
                         [this](const QString& from, const QString& to, Instant at) { details.moveAfter(from, to, at); },
                         scriptPrivacy()};
};

TEST_F(TrackerQuitTest, ASilentBackendCannotCostTheQueue)
{
    test::ReleaseGate never; // the backend that does not answer: never released
    bool filesBeforePost = false;
    bool runningFlag = true;
    TrackerUploader uploader(
        [&](std::vector<Json>, bool running) -> QCoro::Task<std::vector<TrackerBlockResult>> {
            runningFlag = running;
            filesBeforePost = files->read(TrackerRunFiles::kQueue) && files->read(TrackerRunFiles::kActivities) &&
                              files->read(TrackerRunFiles::kDetails);
            co_await never.wait();
            co_return std::vector<TrackerBlockResult>{};
        },
        clockNow);
    const bool written = test::waitForTask(
        trackerStopForQuit({&engine, &queue, &details, &*files, &uploader}, clockNow, std::chrono::milliseconds(200)));
    EXPECT_TRUE(written);
    EXPECT_TRUE(filesBeforePost);
    EXPECT_FALSE(runningFlag);
    const std::optional<TrackerBlock> closed = queuedClosedBlock();
    ASSERT_TRUE(closed) << "the final block is closed and kept";
    EXPECT_EQ(closed->startedAt, clock(10, 0));
}

TEST_F(TrackerQuitTest, AnAnsweredLastUploadIsKeptToo)
{
    TrackerUploader uploader(
        [](std::vector<Json> blocks, bool) -> QCoro::Task<std::vector<TrackerBlockResult>> {
            std::vector<TrackerBlockResult> results;
            for (const Json& block : blocks) {
                TrackerBlockResult result;
                result.clientId = QString::fromStdString(block.value("client_id", std::string()));
                result.entryId = QStringLiteral("e1");
                result.status = QStringLiteral("ok");
                results.push_back(result);
            }
            co_return results;
        },
        clockNow);
    EXPECT_TRUE(test::waitForTask(trackerStopForQuit({&engine, &queue, &details, &*files, &uploader}, clockNow)));
    EXPECT_FALSE(queuedClosedBlock()) << "the settled queue is written after the answer";
}

} // namespace
} // namespace tolvik
