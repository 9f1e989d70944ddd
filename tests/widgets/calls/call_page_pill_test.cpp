#include "widgets/calls/call_page_pill.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

TEST(CallPagePill, AShownPillGlidesToItsNewShapeAndAnUnseenOneJumps)
{
    QWidget window;
    window.resize(900, 600);
    auto* pill = new CallPagePill(&window);
    CallPillShown shown;
    shown.chatName = QStringLiteral("Jo");
    pill->setShown(shown);
    const QSize narrow = pill->sizeHint();
    shown.chatName = QStringLiteral("Quarterly planning with the whole design group");
    shown.participantCount = 12;
    pill->setShown(shown);
    const QSize wide = pill->sizeHint();
    ASSERT_GT(wide.width(), narrow.width());
    EXPECT_LE(wide.width(), 360);

    // Unseen: at once, nothing runs.
    pill->hide();
    pill->placeAt(QRect(QPoint(10, 10), narrow));
    EXPECT_FALSE(pill->gliding());
    EXPECT_EQ(pill->geometry(), QRect(QPoint(10, 10), narrow));

    window.show();
    pill->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect target(QPoint(10, 10), wide);
    pill->placeAt(target);
    EXPECT_TRUE(pill->gliding());
    EXPECT_NE(pill->geometry(), target);
    // The same target again does not restart the glide.
    pill->placeAt(target);
    ASSERT_TRUE(test::pumpUntil([&] { return !pill->gliding(); }, 2000));
    EXPECT_EQ(pill->geometry(), target);
}

} // namespace
} // namespace tolvik
