#include "platform/linux/x11_hot_keys.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

TEST(X11KeyCombo, MapsLettersDigitsAndModifiersToTheXServersCodes)
{
    const std::optional<X11KeyCombo> tracker = x11KeyComboOf(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G));
    ASSERT_TRUE(tracker);
    EXPECT_EQ(tracker->keysym, std::uint32_t('g'));
    EXPECT_EQ(tracker->modifiers, (1 << 2) | (1 << 3)) << "Control and Mod1";
    const std::optional<X11KeyCombo> copilot = x11KeyComboOf(QKeySequence(Qt::META | Qt::CTRL | Qt::Key_C));
    ASSERT_TRUE(copilot);
    EXPECT_EQ(copilot->keysym, std::uint32_t('c'));
    EXPECT_EQ(copilot->modifiers, (1 << 2) | (1 << 6)) << "Control and Mod4";
    EXPECT_EQ(x11KeyComboOf(QKeySequence(Qt::SHIFT | Qt::Key_7))->keysym, std::uint32_t('7'));
    EXPECT_EQ(x11KeyComboOf(QKeySequence(Qt::Key_F2))->keysym, 0xffbfu);
    EXPECT_FALSE(x11KeyComboOf(QKeySequence(Qt::CTRL | Qt::Key_Space)));
    EXPECT_FALSE(x11KeyComboOf(QKeySequence(QStringLiteral("Ctrl+A, Ctrl+B"))));
}

TEST(X11HotKeyGrab, WithoutAnXServerAGrabIsRefused)
{
    if (X11HotKeyGrab::available())
        GTEST_SKIP() << "an X server answers here";
    X11HotKeyGrab grab;
    EXPECT_THROW(grab.grab(QStringLiteral("id"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), [] {}), std::runtime_error);
}

} // namespace
} // namespace tolvik
