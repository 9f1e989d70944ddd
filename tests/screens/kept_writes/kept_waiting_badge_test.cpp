#include "screens/kept_writes/kept_waiting_badge.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "services/backend/kept_write.h"
#include "services/session/account_session.h"
#include "services/tasks/offline_task_sync_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/feature_layout/save_status_indicator.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class KeptWaitingBadgeTest : public ::testing::Test
{
protected:
    void SetUp() override { session = &window.signIn(ada); }

    // A rename of the cycle kept in the account's queue while the backend is away.
    void keepRename(const QString& cycleId)
    {
        KeptWrite write;
        write.entity = QStringLiteral("cycle:") + cycleId;
        write.path = QStringLiteral("/cycles/") + cycleId;
        write.body = Json{{"name", "On the train"}};
        auto done = std::make_shared<bool>(false);
        spawn([](OfflineTaskSyncService& queue, KeptWrite kept, std::shared_ptr<bool> out) -> QCoro::Task<void> {
            const std::optional<BackendAnswer> answer = co_await queue.sendKept(std::move(kept));
            EXPECT_FALSE(answer) << "kept without an answer";
            *out = true;
        }(OfflineTaskSyncService::of(*session), std::move(write), done), "test.kept-rename");
        // The request's repeats wait on the app's clock.
        for (int step = 0; step < 240 && !*done; ++step) {
            process.clock().advanceMs(250);
            test::pumpUntil([&] { return *done; }, 50);
        }
        ASSERT_TRUE(*done);
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
};

TEST_F(KeptWaitingBadgeTest, AHeaderSaysWaitingToSendForItsOwnEntityOnlyUntilTheQueueSettlesIt)
{
    KeptWaitingBadge* mine = KeptWaitingBadge::forEntity(window.state(), QStringLiteral("cycle:c1"));
    KeptWaitingBadge* other = KeptWaitingBadge::forEntity(window.state(), QStringLiteral("cycle:c2"));
    KeptWaitingBadge* anyCycle = KeptWaitingBadge::forKind(window.state(), QStringLiteral("cycle:"));
    const std::unique_ptr<QWidget> owners[] = {std::unique_ptr<QWidget>(mine), std::unique_ptr<QWidget>(other),
                                               std::unique_ptr<QWidget>(anyCycle)};
    EXPECT_FALSE(mine->waiting());
    EXPECT_TRUE(mine->isHidden());

    process.backend().stop();
    keepRename(QStringLiteral("c1"));
    ASSERT_TRUE(test::pumpUntil([&] { return mine->waiting(); }, 5000));
    EXPECT_FALSE(mine->isHidden());
    EXPECT_EQ(mine->indicator()->state().status, SaveStatus::waiting);
    EXPECT_EQ(SaveStatusIndicator::labelTextFor(mine->indicator()->state().status), QStringLiteral("Waiting to send"));
    EXPECT_FALSE(other->waiting()) << "another cycle's header";
    EXPECT_TRUE(anyCycle->waiting());

    // Back: the stand-in has no such cycle, so the rename is dropped; either way it waits no more.
    process.backend().startAgain();
    static_cast<void>(test::waitForTask(OfflineTaskSyncService::of(*session).syncPendingTasks(session->userId())));
    ASSERT_TRUE(test::pumpUntil([&] { return !mine->waiting(); }, 5000));
    EXPECT_TRUE(mine->isHidden());
    EXPECT_FALSE(anyCycle->waiting());
}

} // namespace
} // namespace tolvik
