#include "widgets/chat/message_bubble.h"
#include "widgets/chat/message_bubble_wiring.h"

#include "providers/auth/auth_notifier.h"
#include "providers/chat/link_previews_notifier.h"
#include "providers/state/state_container.h"
#include "support/chat_holder_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The transcript's rows share the window's previews, which follow whoever is signed in.
class MessageBubbleLinkPreviewsTest : public ChatHolderFixture
{
};

TEST_F(MessageBubbleLinkPreviewsTest, RowsReadTheWindowsPreviewsWhichFollowTheSignedInAccount)
{
    signedInHolder(false);
    auto context = std::make_shared<MessageBubbleContext>();
    wireLinkPreviews(*context, *scope);
    LinkPreviewsNotifier& previews = scope->read(linkPreviewsProvider);
    ASSERT_EQ(context->previews, previews.previews());
    EXPECT_EQ(previews.state(), std::optional<QString>(ada.userId));

    AuthNotifier& auth = scope->read(authProvider);
    test::waitForTask(auth.signOut());
    ASSERT_TRUE(test::pumpUntil([&] { return !auth.state().isAuthenticated; }));
    EXPECT_EQ(previews.state(), std::nullopt);

    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
    EXPECT_EQ(previews.state(), std::optional<QString>(bob.userId));
    // Rows made before keep reading the same, now emptied, previews.
    EXPECT_EQ(context->previews, previews.previews());
}

} // namespace
} // namespace tolvik
