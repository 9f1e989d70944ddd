#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "support/fakes/fake_clock.h"
#include "control_test_support.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

struct SmallHost
{
    explicit SmallHost(QWidget* control, int width = 600)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(control, 0, Qt::AlignLeft);
        window.resize(width, 120);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(Pressable, ClicksThroughItsContentWithoutATouchBox)
{
    int taps = 0;
    auto* pressable = new Pressable;
    auto* label = new QLabel(QStringLiteral("Row"));
    label->setFixedSize(80, 20);
    pressable->setContent(label);
    QObject::connect(pressable, &AppInteraction::tapped, [&] { ++taps; });
    SmallHost host(pressable, 500); // narrow, but pressables keep their size
    EXPECT_EQ(pressable->sizeHint(), QSize(80, 20));
    QTest::mouseClick(label, Qt::LeftButton); // lands on the pressable underneath
    QTest::mouseClick(pressable, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(pressable->cursor().shape(), Qt::PointingHandCursor);

    // Disabled while pressed draws as not pressed at once.
    QTest::mousePress(pressable, Qt::LeftButton);
    ASSERT_TRUE(pressable->state().pressed);
    pressable->setInteractionEnabled(false);
    EXPECT_FALSE(pressable->state().pressed);
    EXPECT_FALSE(pressable->testAttribute(Qt::WA_SetCursor)); // the content's cursor shows
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pressable);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(iface->state().disabled);
}

TEST(SmallButton, PaddingFollowsTheLeadingItem)
{
    test::ThemeGuard theme;
    auto* plain = new SmallButton(QStringLiteral("Share"));
    SmallHost a(plain);
    EXPECT_FALSE(plain->hasLeading());
    EXPECT_EQ(plain->horizontalPadding(), 12);
    EXPECT_EQ(plain->sizeHint().height(), 32);
    const int plainWidth = plain->sizeHint().width();

    auto* withIcon = new SmallButton(QStringLiteral("Share"));
    withIcon->setIcon(glyphs::kPlus);
    SmallHost b(withIcon);
    EXPECT_EQ(withIcon->horizontalPadding(), 10);
    // 2 * (10 - 12) of padding, a 16 icon and a 6 gap.
    EXPECT_EQ(withIcon->sizeHint().width() - plainWidth, -4 + 16 + 6);

    auto* avatar = new QWidget;
    withIcon->setAvatar(avatar);
    QApplication::processEvents();
    EXPECT_EQ(avatar->size(), QSize(16, 16));
    EXPECT_EQ(avatar->x(), 10);
}

TEST(SmallButton, LoadingStillTapsDisabledDims)
{
    test::ThemeGuard theme;
    int taps = 0;
    auto* button = new SmallButton(QStringLiteral("Retry"), SmallButtonTone::primary);
    QObject::connect(button, &AppInteraction::tapped, [&] { ++taps; });
    button->setLoading(true);
    SmallHost host(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->foreground(), AppleColors::getPrimaryForeground(Brightness::Light));
    const QPoint inside(2, 16);
    EXPECT_EQ(test::grabImage(button).pixelColor(inside).alpha(), 255);

    button->setInteractionEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_NEAR(test::grabImage(button).pixelColor(inside).alphaF(), 0.5, 0.01);
}

TEST(SmallButton, FillsByToneAndHighlight)
{
    test::ThemeGuard theme;
    const QColor primary = AppleColors::getPrimary(Brightness::Dark);
    EXPECT_EQ(SmallButton::fill(Brightness::Dark, true, false), primary);
    EXPECT_EQ(SmallButton::fill(Brightness::Dark, true, true), withOpacity(primary, 0.9));
    EXPECT_EQ(SmallButton::fill(Brightness::Light, false, true), AppleColors::getInk(8, Brightness::Light));
    EXPECT_EQ(SmallButton::fill(Brightness::Light, false, false).alpha(), 0);
}

TEST(GhostIconButton, SquareWithHoverFillAndLabel)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    auto* button = new GhostIconButton(glyphs::kPlus, QStringLiteral("Add a row"));
    SmallHost host(button);
    EXPECT_EQ(button->sizeHint(), QSize(32, 32));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Add a row"));
    EXPECT_EQ(button->currentFill().alpha(), 0);
    test::sendEnter(button);
    clock.advanceMs(200);
    EXPECT_EQ(button->currentFill(), currentTokens().ink(8));
}

} // namespace
} // namespace tolvik
