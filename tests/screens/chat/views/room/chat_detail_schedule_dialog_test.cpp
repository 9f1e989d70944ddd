#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/chat_detail_test_fixture.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/composer/message_input.h"
#include "screens/chat/room_side_slot.h"
#include "widgets/chat/composer/composer_attachment_actions.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "support/pump_until.h"

namespace tolvik {
namespace {

TEST_F(ChatDetailScreenTest, WithoutSmartSchedulingTheHeaderAndComposerOpenTheScheduleDialog)
{
    QList<ScheduleDialogRequest> asked;
    auto views = std::make_shared<RoomSideViews>();
    views->showScheduleDialog = [&asked](QWidget*, StateContainer&, ScheduleDialogRequest request) {
        asked.append(std::move(request));
    };
    scope->read(roomSideViewsProvider).setState(views);
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.selected->participantIds = {QStringLiteral("me"), QStringLiteral("bob")};
    });
    ChatDetailScreen& pane = makeScreen();
    pane.resize(1000, 800);
    test::drainEvents();
    auto* schedule = pane.findChild<HeaderCountIconButton*>(QStringLiteral("chat_header_schedule"));
    ASSERT_NE(schedule, nullptr);
    schedule->button()->activate();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().roomId, std::optional<QString>(QStringLiteral("r1")));
    EXPECT_EQ(asked.first().participantIds, std::optional<QStringList>(QStringList{"me", "bob"}));
    // The panel is not docked: the dialog stands in for it.
    EXPECT_EQ(scope->read(dockedSchedulePanelProvider).state(), std::nullopt);

    DesktopAttachmentMenuActions actions = pane.composer()->input()->attachmentActions()->menuActions();
    ASSERT_TRUE(actions.event);
    actions.event();
    EXPECT_EQ(asked.size(), 2);
}

} // namespace
} // namespace tolvik
