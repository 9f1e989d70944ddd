#include "screens/chat/views/transcript/message_list_view.h"

#include "support/fixtures/chat_node_fixture.h"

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
    const auto react = list->rowHandlers().onReaction;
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
    inputs.rowHandlers.onReaction = [&handled](const ChatMessage& message, const QString& emoji) {
        handled.append(message.id + QLatin1Char(' ') + emoji);
    };
    list->setInputs(inputs);
    list->rowHandlers().onReaction(listed, thumbs);
    EXPECT_EQ(handled, QStringList{listed.id + QLatin1Char(' ') + thumbs});
    list.reset();
    quiesce();
}

// A pending thread's failed first reply goes back through its node: the list keeps that
// retry across its drawings, and its rows' "Send again" reaches it.
TEST_F(MessageListReactionsTest, TheFirstReplyRetryOutlivesTheListsDrawings)
{
    ChatMessage failed = source;
    failed.senderId = ada.userId;
    failed.status = MessageStatus::failed;
    failed.createdAt = Instant::fromMicros(1767600000000000);
    auto list = std::make_unique<MessageListView>(*window);
    QStringList retried;
    list->setFirstReplyRetry([&retried](const ChatMessage& message) { retried.append(message.id); });
    MessageListInputs inputs;
    inputs.room = parent;
    inputs.currentUserId = ada.userId;
    inputs.messages = {failed};
    for (int drawing = 0; drawing < 2; ++drawing) {
        SCOPED_TRACE(drawing);
        list->setInputs(inputs);
        ASSERT_TRUE(list->rowHandlers().onRetryFirstReply);
        EXPECT_TRUE(list->bubbleContext().offers.retryFirstReply);
    }
    list->resize(600, 600);
    list->show();
    MessageBubble* row = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (row = list->findChild<MessageBubble*>()) != nullptr; }));
    Q_EMIT row->firstReplyRetryRequested(failed);
    EXPECT_EQ(retried, QStringList{failed.id});

    // The room's own retry, when it gives one, comes first.
    QStringList own;
    inputs.rowHandlers.onRetryFirstReply = [&own](const ChatMessage& message) { own.append(message.id); };
    list->setInputs(inputs);
    Q_EMIT row->firstReplyRetryRequested(failed);
    EXPECT_EQ(own, QStringList{failed.id});
    EXPECT_EQ(retried.size(), 1);
    list.reset();
    quiesce();
}

} // namespace
} // namespace tolvik
