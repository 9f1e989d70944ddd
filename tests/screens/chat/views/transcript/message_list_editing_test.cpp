#include "screens/chat/views/transcript/message_list_view.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/composer/message_edit_field.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/atom_text_edit.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

ChatMessage listEditingMessage(int n, const char* sender, MessageType type = MessageType::text,
                               MessageStatus status = MessageStatus::sent)
{
    ChatMessage m = detailTestMessage(QStringLiteral("r1"), n, sender);
    m.messageType = type;
    m.status = status;
    return m;
}

// The transcript of room r1 as the viewer "me" sees it.
class MessageListEditingTest : public ChatDetailScreenTest
{
protected:
    void SetUp() override
    {
        ChatDetailScreenTest::SetUp();
        list = std::make_unique<MessageListView>(*scope);
        list->resize(700, 900);
        list->show();
        list->bubbleContext().saveEdit = [this](QString messageId, QString text) -> QCoro::Task<void> {
            saved.append({messageId, text});
            co_return;
        };
    }
    void TearDown() override
    {
        list.reset();
        ChatDetailScreenTest::TearDown();
    }
    void show(QList<ChatMessage> messages)
    {
        MessageListInputs inputs;
        inputs.room = detailTestRoom("r1");
        inputs.loadState = ChatLoadState::loadedNonEmpty;
        inputs.currentUserId = QStringLiteral("me");
        inputs.messages = std::move(messages);
        list->setInputs(inputs);
        test::drainEvents();
    }
    QWidget* rowOf(const QString& messageId) const
    {
        const std::optional<QString> key = list->rowKeyOf(messageId);
        return key ? list->list()->rowForKey(*key) : nullptr;
    }
    MessageBubble* bubbleOf(const QString& messageId) const
    {
        QWidget* row = rowOf(messageId);
        return row ? row->findChild<MessageBubble*>() : nullptr;
    }

    std::unique_ptr<MessageListView> list;
    QList<std::pair<QString, QString>> saved;
};

TEST_F(MessageListEditingTest, OnlyTheViewersOwnSentTextMessagesAreEditedInPlace)
{
    ChatMessage deleted = listEditingMessage(6, "me");
    deleted.isDeleted = true;
    show({listEditingMessage(1, "me"), listEditingMessage(2, "bob"), listEditingMessage(3, "me", MessageType::image),
          listEditingMessage(4, "me", MessageType::text, MessageStatus::pending),
          listEditingMessage(5, "me", MessageType::text, MessageStatus::failed), deleted});
    const struct
    {
        const char* id;
        bool edits;
    } cases[] = {{"m2", false}, {"m3", false}, {"m4", false}, {"m5", false}, {"m6", false}, {"nope", false},
                 {"m1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(list->editMessage(QString::fromLatin1(c.id)), c.edits);
    }
    EXPECT_EQ(list->editTarget(), std::optional<QString>(QStringLiteral("m1")));
    test::drainEvents();
    ASSERT_NE(bubbleOf(QStringLiteral("m1")), nullptr);
    EXPECT_NE(bubbleOf(QStringLiteral("m1"))->editField(), nullptr);
    EXPECT_EQ(bubbleOf(QStringLiteral("m2"))->editField(), nullptr);
}

TEST_F(MessageListEditingTest, CancelLeavesTheRowAsItWasAndTheRowHeightFollowsTheField)
{
    show({listEditingMessage(1, "me"), listEditingMessage(2, "bob")});
    QWidget* row = rowOf(QStringLiteral("m1"));
    ASSERT_NE(row, nullptr);
    const int plainHeight = row->height();
    const QStringList plainTexts = bubbleOf(QStringLiteral("m1"))->drawnTexts();

    ASSERT_TRUE(list->editMessage(QStringLiteral("m1")));
    test::drainEvents();
    MessageEditField* field = bubbleOf(QStringLiteral("m1"))->editField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("message 1"));
    test::pumpUntil([&] { return row->height() > plainHeight; });
    const int editingHeight = row->height();
    EXPECT_GT(editingHeight, plainHeight);

    field->field()->setRawText(QStringLiteral("a\nb\nc\nd\ne\nf"));
    test::pumpUntil([&] { return row->height() > editingHeight; });
    EXPECT_GT(row->height(), editingHeight);

    // New rows arriving keep the edit and what was typed.
    show({listEditingMessage(1, "me"), listEditingMessage(2, "bob"), listEditingMessage(3, "bob")});
    ASSERT_EQ(bubbleOf(QStringLiteral("m1"))->editField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("a\nb\nc\nd\ne\nf"));

    QTest::mouseClick(field->cancelButton(), Qt::LeftButton);
    test::pumpUntil([&] { return row->height() == plainHeight; });
    EXPECT_EQ(list->editTarget(), std::nullopt);
    EXPECT_EQ(bubbleOf(QStringLiteral("m1"))->editField(), nullptr);
    EXPECT_EQ(row->height(), plainHeight);
    EXPECT_EQ(bubbleOf(QStringLiteral("m1"))->drawnTexts(), plainTexts);
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(MessageListEditingTest, AnAcceptedSaveEndsTheEditAndASecondEditMovesTheField)
{
    show({listEditingMessage(1, "me"), listEditingMessage(2, "me")});
    ASSERT_TRUE(list->editMessage(QStringLiteral("m1")));
    ASSERT_TRUE(list->editMessage(QStringLiteral("m2")));
    test::drainEvents();
    EXPECT_EQ(bubbleOf(QStringLiteral("m1"))->editField(), nullptr);
    MessageEditField* field = bubbleOf(QStringLiteral("m2"))->editField();
    ASSERT_NE(field, nullptr);

    field->field()->setRawText(QStringLiteral(" message two "));
    field->field()->setFocus();
    QTest::keyClick(field->field(), Qt::Key_Return);
    test::pumpUntil([&] { return !list->editTarget(); });
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], std::make_pair(QStringLiteral("m2"), QStringLiteral("message two")));
    EXPECT_EQ(list->editTarget(), std::nullopt);
    test::drainEvents();
    EXPECT_EQ(bubbleOf(QStringLiteral("m2"))->editField(), nullptr);
}

} // namespace
} // namespace tolvik
