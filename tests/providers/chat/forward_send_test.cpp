#include "providers/chat/sends/forward_rooms.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service_errors.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The window's forward speaks as the account it has when the forward starts: signed out there is
// nothing to forward through, and an account gone by the start sends nothing.
TEST(ForwardSendOf, FollowsTheWindowsAccountAtTheStartOfEachForward)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    EXPECT_FALSE(forwardSendOf(window.state()));

    window.signIn(ada);
    ChatNotifier& chat = ChatNotifier::of(window.state());
    const ForwardSend send = forwardSendOf(window.state());
    ASSERT_TRUE(send);
    // Reaches the forward itself while Ada is signed in: nothing forwardable is refused there.
    try {
        test::waitForTask(send(chat, {}, std::nullopt, ada.account().userId, {}));
        ADD_FAILURE() << "forwarded nothing";
    } catch (const RoomCommandException& refusal) {
        EXPECT_EQ(refusal.status().value_or(0), 409);
    }

    window.signOut(); // `chat` is gone with Ada's holders: neither call reaches it
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(send(chat, {}, std::nullopt, ada.account().userId, {})), AccountChangedException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
