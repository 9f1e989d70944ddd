#include "widgets/chat/transcript/typing_indicator.h"

#include "widgets/chat/transcript/message_list_skeleton.h"
#include "widgets/ui/motion/skeleton.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ChatParticipant typingTestParticipant(const char* id, const char* name, std::optional<QString> actorKind = {})
{
    ChatParticipant participant;
    participant.id = QString::fromLatin1(id);
    participant.name = QString::fromLatin1(name);
    participant.actorKind = std::move(actorKind);
    return participant;
}

TEST(TypingDisplayNamesTest, ResolvesTypistsInOrderAndFallsBackToSomeone)
{
    const QList<ChatParticipant> people{typingTestParticipant("u1", "Ann"), typingTestParticipant("u2", "Bo"),
                                        typingTestParticipant("a1", "Scout", QStringLiteral("agent"))};
    // The identity cache knows newer names for everyone, agents included; only people take them.
    const auto live = [](const QString& id) -> std::optional<QString> {
        return id == QLatin1String("u2") ? std::optional<QString>(QStringLiteral("Bobby"))
                                         : id == QLatin1String("a1") ? std::optional<QString>(QStringLiteral("Cached"))
                                                                     : std::nullopt;
    };
    struct Case
    {
        QStringList ids;
        QStringList names;
    };
    const QList<Case> cases{
        {{"u2", "u1"}, {"Bobby", "Ann"}},
        {{"ghost", "u1"}, {"Ann"}},
        {{"ghost", "other"}, {"Someone"}},
        {{"a1"}, {"Scout"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typingDisplayNames(c.ids, people, live), c.names) << c.ids.join(',').toStdString();
    EXPECT_EQ(typingLineText(typingDisplayNames({"ghost"}, people, live), std::nullopt),
              QStringLiteral("Someone is typing…"));
}

TEST(TypingIndicatorTest, LineTextGlyphAndNoSpaceWhenIdle)
{
    QWidget window;
    window.resize(1000, 300);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new TypingIndicatorWidget(&window);
    column->addWidget(line);
    window.show();

    line->setLine({}, std::nullopt);
    EXPECT_TRUE(line->isHidden());
    EXPECT_EQ(line->sizeHint(), QSize(0, 0));

    line->setLine({"Ann", "Bo"}, std::nullopt);
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), QStringLiteral("Ann and Bo are typing…"));
    EXPECT_TRUE(line->showsDots());
    EXPECT_EQ(line->accessibleName(), line->text());

    line->setLine({"Ann"}, QStringLiteral("Scout is thinking…"));
    EXPECT_EQ(line->text(), QStringLiteral("Ann is typing… · Scout is thinking…"));
    EXPECT_FALSE(line->showsDots());

    line->setLine({}, std::nullopt);
    EXPECT_TRUE(line->isHidden());
}

TEST(TypingIndicatorTest, TextStartsWhereMessageTextStarts)
{
    EXPECT_EQ(TypingIndicatorWidget::leftInsetAt(500), 48);
    EXPECT_EQ(TypingIndicatorWidget::leftInsetAt(1200), 56);
    QWidget window;
    window.resize(500, 200);
    auto* line = new TypingIndicatorWidget(&window);
    line->setGeometry(0, 0, 500, 30);
    window.show();
    line->setLine({"Ann"}, std::nullopt);
    EXPECT_EQ(line->layout()->contentsMargins(), QMargins(48, 4, 8, 4));
}

TEST(AnimatedDotsTest, EachDotLagsAThirdAndTheBrightestIsTheLargest)
{
    for (double v : {0.0, 0.1, 0.37, 0.5, 0.81}) {
        for (int i = 1; i < 3; ++i)
            EXPECT_NEAR(AnimatedDots::phaseOf(i, v + 0.33), AnimatedDots::phaseOf(i - 1, v), 1e-9);
        int brightest = 0;
        int largest = 0;
        for (int i = 1; i < 3; ++i) {
            const double t = AnimatedDots::phaseOf(i, v);
            if (AnimatedDots::opacityOf(t) > AnimatedDots::opacityOf(AnimatedDots::phaseOf(brightest, v)))
                brightest = i;
            if (AnimatedDots::scaleOf(t) > AnimatedDots::scaleOf(AnimatedDots::phaseOf(largest, v)))
                largest = i;
        }
        EXPECT_EQ(brightest, largest) << v;
    }
    EXPECT_DOUBLE_EQ(AnimatedDots::opacityOf(1), 0.9);
    EXPECT_DOUBLE_EQ(AnimatedDots::scaleOf(0), 0.8);
}

TEST(MessageListSkeletonTest, RowSidesAndBubbleWidthsFollowTheWindow)
{
    QList<int> ownRows;
    for (int row = 0; row < MessageListSkeleton::kRows; ++row)
        if (MessageListSkeleton::ownRow(row))
            ownRows.append(row + 1);
    EXPECT_EQ(ownRows, (QList<int>{3, 5, 7}));
    EXPECT_EQ(MessageListSkeleton::bubbleWidth(0, 400), 220);
    for (int row = 0; row < MessageListSkeleton::kRows; ++row) {
        EXPECT_EQ(MessageListSkeleton::bubbleWidth(row, 1000), 320) << row;
        const double share = MessageListSkeleton::lastLineShare(row);
        EXPECT_GE(share, 0.5);
        EXPECT_LT(share, 0.8);
        EXPECT_EQ(share, MessageListSkeleton::lastLineShare(row)); // the same at every frame
    }

    QWidget window;
    window.resize(1000, 800);
    auto* skeleton = new MessageListSkeleton(&window);
    skeleton->setGeometry(0, 0, 1000, 800);
    const QRect own = skeleton->bubbleRect(2, 1000);
    const QRect other = skeleton->bubbleRect(0, 1000);
    EXPECT_EQ(own.right(), 1000 - 12 - 1);
    EXPECT_EQ(other.left(), 12);
    EXPECT_NE(skeleton->fillAt(0), skeleton->fillAt(1));
}

} // namespace
} // namespace tolvik
