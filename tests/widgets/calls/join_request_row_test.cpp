#include "widgets/calls/join_request_row.h"

#include "utils/async/completer.h"
#include "widgets/ui/controls/app_button.h"

#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace join_request_row_test {

TEST(JoinRequestRow, OneAnswerAtATimeAndAFailedOneLeavesTheRowUsable)
{
    Completer<void> admitting;
    int admits = 0;
    int denies = 0;
    bool failNext = false;
    QWidget host;
    auto* row = new JoinRequestRow(
        JoinRequestRowInputs{QStringLiteral("Ola"), QStringLiteral("user-ola"), std::nullopt},
        [&]() -> QCoro::Task<void> {
            ++admits;
            co_await admitting.task();
            if (failNext)
                throw std::runtime_error("offline");
        },
        [&]() -> QCoro::Task<void> {
            ++denies;
            co_return;
        },
        &host);
    host.show();
    EXPECT_EQ(row->subtitleText(), QStringLiteral("wants to join"));

    failNext = true;
    row->admitButton()->activate();
    ASSERT_EQ(row->answering(), JoinRequestRow::Answer::admit);
    EXPECT_FALSE(row->admitButton()->isEnabled());
    EXPECT_FALSE(row->denyButton()->isEnabled());
    // A second press of either button while the answer runs does nothing.
    auto second = test::followTask(row->respond(JoinRequestRow::Answer::admit));
    auto denyMeanwhile = test::followTask(row->respond(JoinRequestRow::Answer::deny));
    EXPECT_TRUE(second->done && denyMeanwhile->done);
    EXPECT_EQ(admits, 1);
    EXPECT_EQ(denies, 0);

    admitting.complete();
    QTest::qWait(0);
    EXPECT_FALSE(row->answering());
    EXPECT_TRUE(row->admitButton()->isEnabled());
    EXPECT_TRUE(row->denyButton()->isEnabled());

    // The failure reaches the one who asked.
    Completer<void> again;
    admitting = again;
    auto failed = test::followTask(row->respond(JoinRequestRow::Answer::admit));
    again.complete();
    QTest::qWait(0);
    ASSERT_TRUE(failed->done);
    EXPECT_TRUE(failed->error);
    EXPECT_TRUE(row->denyButton()->isEnabled());
}

TEST(JoinRequestRow, TheEmailStandsUnderTheNameWhenGiven)
{
    JoinRequestRow row(JoinRequestRowInputs{QStringLiteral("Ola"), std::nullopt, QStringLiteral("ola@example.com")},
                       {}, {});
    EXPECT_EQ(row.subtitleText(), QStringLiteral("ola@example.com"));
}

} // namespace join_request_row_test
} // namespace tolvik
