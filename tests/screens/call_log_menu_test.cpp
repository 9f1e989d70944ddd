#include "screens/call_log/meeting_row_menu.h"

#include "services/backend/backend_api_exception.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/common/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace tolvik {
namespace {

// A history of one meeting whose removal answers when the test says.
class MeetingRowMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CallHistoryPorts ports;
        ports.read = [](CallLensKind, std::optional<CallHistoryCursor>) -> QCoro::Task<CallHistoryPage> {
            CallHistoryPage page;
            page.calls.push_back(Json{{"id", "m1"}, {"created_at", "2026-12-30T09:00:00Z"}});
            co_return page;
        };
        ports.removeForMe = [this](QString) -> QCoro::Task<bool> {
            const Completer<bool> answer = removal;
            co_return co_await answer.task();
        };
        ports.restoreForMe = [this](QString key) -> QCoro::Task<void> {
            restores.append(key);
            co_return;
        };
        history = std::make_unique<CallHistoryNotifier>(std::move(ports), clock);
        test::pumpUntil([&] { return history->state().fetched; });
    }

    bool snackSays(const QString& text)
    {
        return test::pumpUntil([&] {
            if (snacks.snacks->currentText() == text)
                return true;
            clock.advanceMs(50);
            return false;
        });
    }

    test::FakeClock clock;
    test::SnackWindow snacks;
    Completer<bool> removal;
    QStringList restores;
    std::unique_ptr<CallHistoryNotifier> history;
};

TEST_F(MeetingRowMenuTest, UndoPutsTheRowBackAndRestoresOnceTheRemovalEnded)
{
    auto removing = test::followTask(removeMeetingWithUndo(&snacks.window, *history, MeetingRowTarget{std::nullopt, "m1"}));
    ASSERT_TRUE(snackSays(QStringLiteral("Removed from your list")));
    EXPECT_TRUE(history->state().calls.isEmpty());

    QWidget* bar = snacks.snacks->currentBar();
    auto* undo = bar ? bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")) : nullptr;
    ASSERT_TRUE(undo);
    undo->click();
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(50);
        return history->state().calls.size() == 1;
    }));
    EXPECT_TRUE(restores.isEmpty()) << "the restore waits for the removal";
    removal.complete(false);
    ASSERT_TRUE(test::pumpUntil([&] { return removing->done && restores.size() == 1; }));
}

TEST_F(MeetingRowMenuTest, AFailedRemovalTakesTheUndoAwayAndSaysWhy)
{
    auto removing = test::followTask(removeMeetingWithUndo(&snacks.window, *history, MeetingRowTarget{std::nullopt, "m1"}));
    ASSERT_TRUE(snackSays(QStringLiteral("Removed from your list")));
    removal.fail(BackendApiException(409, "conflict", "Still recording"));
    ASSERT_TRUE(snackSays(QStringLiteral("Couldn't remove it from your list: Still recording")));
    EXPECT_EQ(history->state().calls.size(), 1);
    EXPECT_EQ(history->state().meetingErrors.value("m1"), "Couldn't remove it: Still recording");
    EXPECT_TRUE(restores.isEmpty());
    EXPECT_TRUE(removing->done);
}

} // namespace
} // namespace tolvik
