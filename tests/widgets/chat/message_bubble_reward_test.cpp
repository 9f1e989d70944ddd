#include "widgets/chat/transcript/message_bubble.h"

#include "support/ui/snack_window.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage rewardBubbleMessage(const QString& id, Json reward)
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.senderId = QStringLiteral("u2");
    message.senderName = QStringLiteral("Ravi");
    message.content = QStringLiteral("A good read on habits");
    message.messageType = MessageType::text;
    message.createdAt = Instant::fromSeconds(1798617600);
    message.metadata = Json{{"knowledge_reward", std::move(reward)}};
    return message;
}

QWidget* rewardChipOf(MessageBubble& bubble)
{
    QWidget* chip = bubble.findChild<QWidget*>(QStringLiteral("knowledgeRewardChip"));
    return chip && !chip->isHidden() ? chip : nullptr;
}

// A row of the transcript shows the points its message earned only while the feature is on.
TEST(MessageBubbleReward, PositiveWholePointsShowTheChipWhileRewardsAreOn)
{
    test::SnackWindow host{900, 400};
    auto on = std::make_shared<MessageBubbleContext>();
    on->viewerId = QStringLiteral("u1");
    on->knowledgeRewardsShown = true;
    auto off = std::make_shared<MessageBubbleContext>(*on);
    off->knowledgeRewardsShown = false;

    const auto bound = [&](std::shared_ptr<MessageBubbleContext> context, const ChatMessage& message) {
        auto* row = new MessageBubble(std::move(context), &host.window);
        row->setLayoutWidth(900);
        row->bind({message});
        row->setGeometry(0, 0, 900, row->heightForWidth(900));
        row->show();
        return row;
    };
    MessageBubble* awarded = bound(on, rewardBubbleMessage(QStringLiteral("m1"), Json{{"points", 3}}));
    QWidget* chip = rewardChipOf(*awarded);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Earned 3 Knowledge for this message"));
    EXPECT_EQ(chip->accessibleName(), chip->toolTip());
    EXPECT_TRUE(awarded->rect().contains(chip->geometry())) << "the chip lies inside its row";

    MessageBubble* plain = bound(on, rewardBubbleMessage(QStringLiteral("m2"), Json{{"points", 0}}));
    EXPECT_EQ(rewardChipOf(*plain), nullptr) << "no points, no chip";
    MessageBubble* hidden = bound(off, rewardBubbleMessage(QStringLiteral("m3"), Json{{"points", 3}}));
    EXPECT_EQ(rewardChipOf(*hidden), nullptr) << "the feature is off";
    EXPECT_LT(hidden->heightForWidth(900), awarded->heightForWidth(900)) << "off, it takes no space";

    // Bound again to a message without points, the row lets its chip go.
    awarded->bind({rewardBubbleMessage(QStringLiteral("m4"), Json{{"points", nullptr}})});
    awarded->setGeometry(0, 0, 900, awarded->heightForWidth(900));
    awarded->repaint();
    EXPECT_EQ(rewardChipOf(*awarded), nullptr);
}

} // namespace
} // namespace tolvik
