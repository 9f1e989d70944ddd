#include "terminal_emulator/ui/input_map.h"

#include <gtest/gtest.h>

namespace tolvik::term {
namespace {

TEST(TerminalInputMap, ToolkitKeysMapToTerminalKeys)
{
    EXPECT_EQ(keyToTerminalKey(Qt::Key_Return), TerminalKey::enter);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_Enter, Qt::KeypadModifier), TerminalKey::numpadEnter);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_Enter), TerminalKey::numpadEnter);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_5, Qt::KeypadModifier), TerminalKey::numpad5);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_5), TerminalKey::digit5);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_A), TerminalKey::keyA);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_F24), TerminalKey::f24);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_Up), TerminalKey::arrowUp);
    EXPECT_EQ(keyToTerminalKey(Qt::Key_Tab), TerminalKey::tab);
    EXPECT_FALSE(keyToTerminalKey(Qt::Key_Backtab).has_value()); // reached only through key tables
    EXPECT_FALSE(keyToTerminalKey(Qt::Key_unknown).has_value());
    EXPECT_FALSE(keyToTerminalKey(Qt::Key_Dead_Grave).has_value());
}

TEST(TerminalInputMap, SingleCharactersNameTheirKey)
{
    EXPECT_EQ(charToTerminalKey(QStringLiteral("a")), TerminalKey::keyA);
    EXPECT_EQ(charToTerminalKey(QStringLiteral("A")), TerminalKey::keyA);
    EXPECT_EQ(charToTerminalKey(QStringLiteral("1")), TerminalKey::digit1);
    EXPECT_EQ(charToTerminalKey(QStringLiteral(" ")), TerminalKey::space);
    EXPECT_EQ(charToTerminalKey(QStringLiteral("-")), TerminalKey::minus);
    EXPECT_FALSE(charToTerminalKey(QStringLiteral("ab")).has_value());
    EXPECT_FALSE(charToTerminalKey(QString()).has_value());
    EXPECT_FALSE(charToTerminalKey(QStringLiteral("é")).has_value());
}

} // namespace
} // namespace tolvik::term
