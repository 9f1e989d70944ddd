#include "screens/chat/views/message_list_view.h"

#include "support/chat_node_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The window's chat state is the signed-in holder, so the list's rows act through it.
class MessageListReactionsTest : public ChatNodeFixture
{
};

TEST_F(MessageListReactionsTest, ARowsReactionTogglesTheViewersReactionThroughTheList)
{
    ChatMessage listed = source;
    listed.senderId = bob.userId;
    listed.createdAt = Instant::fromMicros(1767600000000000);
    cache().setCacheFor(otherRoomId, {listed});
    const QString path = QStringLiteral("/api/v1/chat/messages/src-1/reactions");
    const QString thumbs = QStringLiteral("\U0001F44D");

    auto list = std::make_unique<MessageListView>(*window);
    MessageListInputs inputs;
    inputs.room = parent;
    inputs.currentUserId = ada.userId;
    inputs.messages = {listed};
    list->setInputs(inputs);
    const auto react = list->bubbleContext().callbacks.onReaction;
    ASSERT_TRUE(react);

    // Shown at once, then sent.
    react(listed, thumbs);
    EXPECT_EQ(cachedRow(otherRoomId, listed.id)->reactions.value(thumbs), QStringList{ada.userId});
    EXPECT_TRUE(test::pumpUntil([&] { return backend->requestsTo(path, "POST").size() == 1; }));

    // The same emoji again takes it away.
    react(*cachedRow(otherRoomId, listed.id), thumbs);
    EXPECT_FALSE(cachedRow(otherRoomId, listed.id)->reactions.contains(thumbs));
    EXPECT_TRUE(test::pumpUntil([&] { return backend->requestsTo(path, "DELETE").size() == 1; }));

    // An owner that handles reactions itself keeps its own action.
    QStringList handled;
    inputs.callbacks.onReaction = [&handled](const ChatMessage& message, const QString& emoji) {
        handled.append(message.id + QLatin1Char(' ') + emoji);
    };
    list->setInputs(inputs);
    list->bubbleContext().callbacks.onReaction(listed, thumbs);
    EXPECT_EQ(handled, QStringList{listed.id + QLatin1Char(' ') + thumbs});
    list.reset();
    quiesce();
}

} // namespace
} // namespace tolvik
