#include "widgets/chat/actions/message_reaction_chips.h"

#include "widgets/chat/transcript/message_bubble.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QTest>

namespace tolvik {
namespace {

const QString kThumbs = QStringLiteral("👍");
const QString kParty = QStringLiteral("🎉");

// Rows of one transcript whose reactions go to recorders.
class MessageReactionChipsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        context->viewerId = QStringLiteral("me");
        context->offers.reaction = true;
        context->callbacks.openReactionsSheet = [this](const ChatMessage& m) { details.append(m.id); };
        message.id = QStringLiteral("m1");
        message.roomId = QStringLiteral("r1");
        message.senderId = QStringLiteral("u-ann");
        message.senderName = QStringLiteral("Ann Lee");
        message.content = QStringLiteral("lunch at noon?");
        message.status = MessageStatus::sent;
    }

    MessageBubble* row(const ChatMessage& m)
    {
        auto* bubble = new MessageBubble(context, &host.window);
        QObject::connect(bubble, &MessageBubble::reactionToggled, bubble,
                         [this](const ChatMessage& m, const QString& emoji) { toggled.append({m.id, emoji}); });
        bubble->setLayoutWidth(1000);
        MessageBubbleInputs inputs{m};
        inputs.showAvatar = true;
        bubble->bind(inputs);
        bubble->setGeometry(0, 0, 1000, bubble->heightForWidth(1000));
        bubble->show();
        test::drainEvents();
        return bubble;
    }

    static void clickChip(MessageReactionChips* chips, const QString& emoji)
    {
        const int index = int(chips->inputs().reactions.keys().indexOf(emoji));
        ASSERT_GE(index, 0);
        QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRects(chips->width()).at(index).center().toPoint());
    }

    test::SnackWindow host{1000, 700};
    std::shared_ptr<MessageBubbleContext> context = std::make_shared<MessageBubbleContext>();
    ChatMessage message;
    QList<std::pair<QString, QString>> toggled;
    QStringList details;
};

TEST_F(MessageReactionChipsTest, OnlyUndeletedMessagesWithReactionsGetChipsBelowTheBubble)
{
    MessageBubble* plain = row(message);
    EXPECT_EQ(plain->reactionChips(), nullptr);
    const int plainHeight = plain->height();

    ChatMessage reacted = message;
    reacted.reactions = {{kThumbs, {QStringLiteral("me"), QStringLiteral("u-bo")}}, {kParty, {QStringLiteral("u-bo")}}};
    MessageBubble* withChips = row(reacted);
    MessageReactionChips* chips = withChips->reactionChips();
    ASSERT_NE(chips, nullptr);
    EXPECT_GT(withChips->height(), plainHeight);
    EXPECT_GE(chips->geometry().top(), 4);
    EXPECT_LE(chips->geometry().bottom(), withChips->height());

    // The same row rebound without reactions, and a deleted message that has some, drop them.
    withChips->bind(MessageBubbleInputs{message});
    EXPECT_EQ(withChips->reactionChips(), nullptr);
    ChatMessage deleted = reacted;
    deleted.isDeleted = true;
    EXPECT_EQ(row(deleted)->reactionChips(), nullptr);
}

TEST_F(MessageReactionChipsTest, ATapTogglesTheViewersReactionAndAReadOnlyRoomOpensTheSheet)
{
    ChatMessage reacted = message;
    reacted.reactions = {{kThumbs, {QStringLiteral("me")}}, {kParty, {QStringLiteral("u-bo"), QStringLiteral("u-cy")}}};
    MessageReactionChips* chips = row(reacted)->reactionChips();
    ASSERT_NE(chips, nullptr);
    EXPECT_TRUE(chips->highlights(kThumbs));
    EXPECT_FALSE(chips->highlights(kParty));

    clickChip(chips, kParty);
    clickChip(chips, kThumbs);
    EXPECT_EQ(toggled, (QList<std::pair<QString, QString>>{{QStringLiteral("m1"), kParty}, {QStringLiteral("m1"), kThumbs}}));
    EXPECT_TRUE(details.isEmpty());

    // Secondary click: the details, never a toggle.
    const QPoint at = chips->chipRects(chips->width()).at(0).center().toPoint();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, chips->mapToGlobal(at));
    QCoreApplication::sendEvent(chips, &menu);
    EXPECT_EQ(details, QStringList{QStringLiteral("m1")});

    toggled.clear();
    details.clear();
    context->reactionsReadOnly = true;
    MessageReactionChips* readOnly = row(reacted)->reactionChips();
    ASSERT_NE(readOnly, nullptr);
    clickChip(readOnly, kThumbs);
    EXPECT_TRUE(toggled.isEmpty());
    EXPECT_EQ(details, QStringList{QStringLiteral("m1")});
}

TEST_F(MessageReactionChipsTest, ChipsFollowTheMapAndWrapToTheWidth)
{
    MessageReactionChips empty({}, nullptr);
    EXPECT_EQ(empty.heightForWidth(300), 0);

    MessageReactions many;
    for (const QString& e : {QStringLiteral("😀"), QStringLiteral("😂"), QStringLiteral("😮"), QStringLiteral("🙏"),
                             QStringLiteral("👏"), QStringLiteral("🔥"), QStringLiteral("🎉"), QStringLiteral("💯")})
        many.insert(e, {QStringLiteral("u1")});
    MessageReactionChips chips({many, {}, {}, QStringLiteral("me")});
    const QList<QRectF> wide = chips.chipRects(2000);
    ASSERT_EQ(wide.size(), 8);
    EXPECT_EQ(chips.heightForWidth(2000), int(MessageReactionChips::kChipHeight));
    EXPECT_DOUBLE_EQ(wide[1].left(), wide[0].right() + MessageReactionChips::kGap);
    const QList<QRectF> narrow = chips.chipRects(int(wide[2].right()) + 1);
    EXPECT_DOUBLE_EQ(narrow[3].left(), 0);
    EXPECT_DOUBLE_EQ(narrow[3].top(), MessageReactionChips::kChipHeight + MessageReactionChips::kGap);
    // A chip reads its emoji in map order.
    chips.resize(2000, chips.heightForWidth(2000));
    EXPECT_EQ(chips.emojiAt(wide[5].center()), many.keys().at(5));
}

} // namespace
} // namespace tolvik
