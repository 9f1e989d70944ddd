#include "widgets/chat/transcript/message_bubble.h"
#include "screens/chat/message_bubble_wiring.h"

#include "providers/link_previews/link_previews_provider.h"
#include "providers/state/state_container.h"
#include "support/fixtures/chat_holder_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The transcript's rows share the window's previews of the signed-in account.
class MessageBubbleLinkPreviewsTest : public ChatHolderFixture
{
};

TEST_F(MessageBubbleLinkPreviewsTest, RowsReadTheWindowsPreviewsBoundToTheSignedInAccount)
{
    signedInHolder(false);
    auto context = std::make_shared<MessageBubbleContext>();
    wireLinkPreviews(*context, *scope);
    LinkPreviewsNotifier& previews = scope->read(linkPreviewsProvider);
    ASSERT_EQ(context->previews, previews.previews());
    EXPECT_TRUE(test::pumpUntil([&] { return previews.state() == std::optional<QString>(ada.userId); }));
}

} // namespace
} // namespace tolvik
