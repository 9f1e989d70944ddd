#include "providers/wallet/reward_celebration_notifier.h"
#include "screens/wallet/reward_celebration_host.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/wallet/reward_celebration_card.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

RewardGranted popupReward(const char* kind, const char* source, std::initializer_list<CurrencyAmounts::Entry> amounts)
{
    RewardGranted reward;
    reward.kind = QString::fromLatin1(kind);
    reward.sourceId = QString::fromLatin1(source);
    reward.amounts = CurrencyAmounts(amounts);
    return reward;
}

class RewardCelebrationHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        auto* column = new QVBoxLayout(&window);
        composer = new QLineEdit(&window);
        column->addWidget(composer);
        overlays = new OverlayHost(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        composer->setFocus();
        composer->setText(QStringLiteral("half a thought"));
        host = std::make_unique<RewardCelebrationHost>(
            celebration, [this] { return overlays.data(); }, clock, clock, [] { return true; });
    }

    RewardCelebrationPopup* popup() const { return host->popup(); }

    test::FakeClock clock;
    QWidget window;
    QPointer<QLineEdit> composer;
    QPointer<OverlayHost> overlays;
    RewardCelebrationNotifier celebration;
    std::unique_ptr<RewardCelebrationHost> host;
};

TEST_F(RewardCelebrationHostTest, ABugReportRewardShowsItsAmountAndClosesAfterFiveSeconds)
{
    celebration.offer(popupReward("bug_report", "b1", {{QStringLiteral("credits"), 20}}));
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(overlays->overlays(OverlayLayer::Celebrations).contains(popup()));
    RewardCelebrationCard* card = popup()->cardView();
    EXPECT_EQ(card->title(), QStringLiteral("Reward earned"));
    ASSERT_NE(card->pill(), nullptr);
    ASSERT_EQ(card->pill()->segments().size(), 1);
    EXPECT_EQ(card->pill()->segments()[0]->text(), QStringLiteral("+20 Credits"));
    EXPECT_EQ(card->button()->text(), QStringLiteral("Got it"));
    EXPECT_TRUE(card->button()->isVisible());
    auto* badge = qobject_cast<RewardKindBadge*>(card->leading());
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(RewardKindBadge::glyphFor(badge->kind()), char32_t(0xE20C));

    clock.advanceMs(RewardCelebrationPopup::kCloseMs - 1);
    EXPECT_NE(popup(), nullptr);
    EXPECT_GT(card->button()->progress(), 0.9);
    clock.advanceMs(1);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_FALSE(celebration.state().current);
}

TEST_F(RewardCelebrationHostTest, ASecondKnowledgeRewardJoinsThePopupAndRestartsItsCountdown)
{
    celebration.offer(popupReward("message", "m1", {{QStringLiteral("knowledge"), 5}}));
    RewardCelebrationPopup* first = popup();
    ASSERT_NE(first, nullptr);
    clock.advanceMs(2000);
    celebration.offer(popupReward("document", "d1", {{QStringLiteral("knowledge"), 3}, {QStringLiteral("credits"), 2}}));
    EXPECT_EQ(popup(), first) << "the same pop-up grows in place";
    EXPECT_EQ(host->serial(), 1);
    const QList<RewardSegment*> segments = first->cardView()->pill()->segments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0]->text(), QStringLiteral("+8 Knowledge"));
    EXPECT_EQ(first->cardView()->pill()->accessibleName(),
              QStringLiteral("+8 Knowledge, +2 Credits, for 1 message and a document"));
    clock.advanceMs(4000);
    EXPECT_EQ(popup(), first) << "5 s from the second reward, not the first";
    clock.advanceMs(1000);
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(RewardCelebrationHostTest, ATapOnTheCardOrGotItClosesAndTheNextCardIsANewPopup)
{
    celebration.offer(popupReward("bug_report", "b1", {{QStringLiteral("credits"), 1}}));
    celebration.offer(popupReward("bug_report", "b2", {{QStringLiteral("credits"), 2}}));
    RewardCelebrationPopup* first = popup();
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first->cardView(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(popup(), nullptr);
    EXPECT_NE(popup(), first);
    EXPECT_EQ(host->serial(), 2);
    EXPECT_EQ(popup()->card()->keys(), QStringList{QStringLiteral("bug_report:b2")});
    RewardCountdownButton* gotIt = popup()->cardView()->button();
    QTest::mouseClick(gotIt, Qt::LeftButton, {}, gotIt->rect().center());
    EXPECT_EQ(popup(), nullptr);
    EXPECT_FALSE(celebration.state().current);
}

TEST_F(RewardCelebrationHostTest, TheComposerKeepsFocusAndTextWhileACardShows)
{
    ASSERT_TRUE(test::pumpUntil([&] { return composer->hasFocus(); }));
    celebration.offer(popupReward("message", "m1", {{QStringLiteral("knowledge"), 5}}));
    ASSERT_NE(popup(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return popup()->isVisible(); }));
    EXPECT_TRUE(composer->hasFocus());
    RewardCountdownButton* gotIt = popup()->cardView()->button();
    QTest::mouseClick(gotIt, Qt::LeftButton, {}, gotIt->rect().center());
    EXPECT_EQ(popup(), nullptr);
    EXPECT_TRUE(composer->hasFocus());
    EXPECT_EQ(composer->text(), QStringLiteral("half a thought"));
}

TEST_F(RewardCelebrationHostTest, WithoutAnOverlayTheCardIsDismissedUnseen)
{
    RewardCelebrationNotifier alone;
    RewardCelebrationHost nowhere(alone, [] { return nullptr; }, clock, clock, [] { return true; });
    alone.offer(popupReward("bug_report", "b1", {{QStringLiteral("credits"), 1}}));
    alone.offer(popupReward("bug_report", "b2", {{QStringLiteral("credits"), 1}}));
    EXPECT_TRUE(alone.state().current);
    ASSERT_TRUE(test::pumpUntil([&] { return !alone.state().current; }));
    EXPECT_EQ(nowhere.popup(), nullptr);
}

TEST(RewardPillLabel, NamesFixedCurrenciesThenLabelsThenTheKey)
{
    const QMap<QString, QString> labels{{QStringLiteral("gov:acme"), QStringLiteral("Acorn")}};
    EXPECT_EQ(RewardPill::label(QStringLiteral("credits"), 20, labels), QStringLiteral("+20 Credits"));
    EXPECT_EQ(RewardPill::label(QStringLiteral("gov:acme"), 3, labels), QStringLiteral("+3 Acorn"));
    EXPECT_EQ(RewardPill::label(QStringLiteral("gov:other"), 3, labels), QStringLiteral("+3 gov:other"));
}

} // namespace
} // namespace tolvik
