#include "widgets/chat/transcript/message_bubble.h"

#include "widgets/chat/composer/message_edit_field.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/atom_text_edit.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace tolvik {
namespace {

// A row of the viewer's own text, with a store that accepts or refuses edits.
class MessageBubbleEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        context->viewerId = QStringLiteral("me");
        context->saveEdit = [this](QString messageId, QString text) -> QCoro::Task<void> {
            saved.append({messageId, text});
            if (slow)
                co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            if (refuse)
                throw std::runtime_error("refused");
            co_return;
        };
        context->endEdit = [this](const QString& messageId) { ended.append(messageId); };
        message.id = QStringLiteral("m1");
        message.roomId = QStringLiteral("r1");
        message.senderId = QStringLiteral("me");
        message.senderName = QStringLiteral("Sam Hill");
        message.content = QStringLiteral("see @[user:u-ann:Ann Lee] at noon");
        message.status = MessageStatus::sent;
    }

    MessageBubble* row(bool editing)
    {
        auto* bubble = new MessageBubble(context, &host.window);
        bubble->setLayoutWidth(1000);
        MessageBubbleInputs inputs{message};
        inputs.showAvatar = true;
        inputs.editing = editing;
        bubble->bind(inputs);
        bubble->setGeometry(0, 0, 1000, bubble->heightForWidth(1000));
        bubble->show();
        // The list resizes its row when told the height changed.
        QObject::connect(bubble, &MessageBubble::heightChanged, bubble,
                         [bubble] { bubble->resize(1000, bubble->heightForWidth(1000)); });
        test::drainEvents();
        return bubble;
    }
    void rebind(MessageBubble& bubble, bool editing)
    {
        MessageBubbleInputs inputs{message};
        inputs.showAvatar = true;
        inputs.editing = editing;
        bubble.bind(inputs);
        bubble.resize(1000, bubble.heightForWidth(1000));
        test::drainEvents();
    }

    test::SnackWindow host{1000, 700};
    std::shared_ptr<MessageBubbleContext> context = std::make_shared<MessageBubbleContext>();
    ChatMessage message;
    QList<std::pair<QString, QString>> saved;
    QStringList ended;
    bool refuse = false;
    bool slow = false;
};

TEST_F(MessageBubbleEditingTest, TheFieldStandsInPlaceOfTheTextAndTheRowFollowsItsHeight)
{
    MessageBubble* plain = row(false);
    EXPECT_EQ(plain->editField(), nullptr);
    const QStringList plainTexts = plain->drawnTexts();
    const int plainHeight = plain->heightForWidth(1000);

    MessageBubble* editing = row(true);
    MessageEditField* field = editing->editField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    // The stored content with its mention token, not the drawn text.
    EXPECT_EQ(field->text(), message.content);
    EXPECT_EQ(field->inputs().roomId, std::optional<QString>(QStringLiteral("r1")));
    EXPECT_LT(editing->drawnTexts().size(), plainTexts.size());
    EXPECT_GT(editing->heightForWidth(1000), plainHeight);
    EXPECT_TRUE(editing->rect().contains(field->geometry()));

    // More lines make the row taller, and it reports that to its list.
    const int before = editing->height();
    QSignalSpy grew(editing, &MessageBubble::heightChanged);
    field->field()->setRawText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    test::pumpUntil([&] { return editing->height() > before; });
    EXPECT_GT(editing->height(), before);
    EXPECT_FALSE(grew.isEmpty());
    EXPECT_TRUE(editing->rect().contains(field->geometry()));

    // Leaving editing draws the row as it was.
    rebind(*editing, false);
    test::drainEvents();
    EXPECT_EQ(editing->editField(), nullptr);
    EXPECT_EQ(editing->drawnTexts(), plainTexts);
    // (against a row built now: the very first row measured a point taller)
    EXPECT_EQ(editing->heightForWidth(1000), row(false)->heightForWidth(1000));
}

TEST_F(MessageBubbleEditingTest, SaveStoresTheTrimmedTextAndEndsEditingOnlyWhenAccepted)
{
    MessageBubble* editing = row(true);
    MessageEditField* field = editing->editField();
    ASSERT_NE(field, nullptr);
    field->field()->setRawText(QStringLiteral("  see you at one \n"));

    refuse = true;
    field->save();
    test::pumpUntil([&] { return host.snacks->isShowing(); });
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], std::make_pair(QStringLiteral("m1"), QStringLiteral("see you at one")));
    EXPECT_EQ(host.snacks->currentText(), QStringLiteral("Couldn't save your edit. Please try again."));
    EXPECT_TRUE(ended.isEmpty());
    // The field stays with what was typed, and Save runs again.
    ASSERT_EQ(editing->editField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("  see you at one \n"));

    refuse = false;
    field->save();
    test::pumpUntil([&] { return !ended.isEmpty(); });
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(ended, QStringList{QStringLiteral("m1")});
}

// The list may bind the message to another row, or let this one go, while the store answers:
// an edit stored still ends, or the message would show its editor with nobody to close it.
TEST_F(MessageBubbleEditingTest, AnEditStoredAfterItsRowWasLetGoStillEnds)
{
    MessageBubble* editing = row(true);
    ASSERT_NE(editing->editField(), nullptr);
    editing->editField()->field()->setRawText(QStringLiteral("see you at two"));
    slow = true;
    editing->editField()->save();
    delete editing;
    test::pumpUntil([&] { return !ended.isEmpty(); });
    EXPECT_EQ(ended, QStringList{QStringLiteral("m1")});
}

TEST_F(MessageBubbleEditingTest, CancelAndEscapeEndEditingWithoutStoring)
{
    MessageBubble* editing = row(true);
    ASSERT_NE(editing->editField(), nullptr);
    editing->editField()->field()->setRawText(QStringLiteral("changed"));
    QTest::mouseClick(editing->editField()->cancelButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(ended, QStringList{QStringLiteral("m1")});

    ended.clear();
    MessageBubble* other = row(true);
    ASSERT_NE(other->editField(), nullptr);
    other->editField()->field()->setFocus();
    QTest::keyClick(other->editField()->field(), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_EQ(ended, QStringList{QStringLiteral("m1")});
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(MessageBubbleEditingTest, ARebindOfTheSameMessageKeepsWhatWasTyped)
{
    MessageBubble* editing = row(true);
    MessageEditField* field = editing->editField();
    ASSERT_NE(field, nullptr);
    field->field()->setRawText(QStringLiteral("half typed"));
    rebind(*editing, true);
    EXPECT_EQ(editing->editField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("half typed"));

    // The recycled row of another message starts from that message's text.
    message.id = QStringLiteral("m2");
    message.content = QStringLiteral("other");
    rebind(*editing, true);
    ASSERT_NE(editing->editField(), nullptr);
    EXPECT_EQ(editing->editField()->text(), QStringLiteral("other"));
}

} // namespace
} // namespace tolvik
