#include "providers/meetings/meetings_notifier.h"
#include "providers/meetings/schedule_panel_notifier.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

// A booking is taken back as the account that made it, also when the window has switched to
// another account before Undo is pressed.
TEST(SchedulePanelUndoWiring, UndoAfterAnAccountSwitchStillCancelsAsTheBooker)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);
    const QString roomId = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(),
                                                         ada.account().userId, {ada.account().userId});
    SchedulePanelRequest request;
    request.roomId = roomId;
    request.title = QStringLiteral("Launch");
    request.memberIds = {ada.account().userId};
    std::unique_ptr<SchedulePanelNotifier> panel = makeSchedulePanelNotifier(window.state(), request);
    AvailabilitySlot slot;
    slot.start = process.clock().now().plusMillis(24LL * 3600'000);
    slot.end = slot.start.plusMillis(30LL * 60'000);
    slot.state = SlotState::open;
    panel->pick(slot);
    test::waitForTask(panel->book());
    ASSERT_TRUE(panel->state().booking.has_value());
    ASSERT_EQ(panel->state().booking->status, ScheduleBookingStatus::booked);
    ASSERT_TRUE(panel->state().booking->meeting.has_value());
    const QString meetingId = panel->state().booking->meeting->id;

    window.signOut();
    window.signIn(bob);
    test::waitForTask(panel->undo());
    const QString cancel = QStringLiteral("/api/v1/scheduled-calls/") + meetingId + QStringLiteral("/cancel");
    const QList<devbackend::HttpRequest> sent = process.backend()->requestsTo(cancel, "POST");
    ASSERT_EQ(sent.size(), 1) << "the cancel is sent after the switch";
    EXPECT_FALSE(panel->state().booking.has_value());
    // Only someone in the room may cancel: the stand-in took it as Ada's.
    const Json kept = Json::parse(
        process.backend()->store().meta(QStringLiteral("room_meetings:") + roomId).value_or(QStringLiteral("[]")).toStdString());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].value("status", std::string()), "cancelled");
}

} // namespace tolvik
