#include "terminal_test_support.h"

#include "terminal_emulator/core/input/handler.h"
#include "terminal_emulator/core/input/keytab/keytab.h"
#include "terminal_emulator/core/input/keytab/keytab_parse.h"
#include "terminal_emulator/core/input/keytab/keytab_token.h"

#include <gtest/gtest.h>

namespace tolvik::term::test {
namespace {

// A terminal whose key input runs the built-in cascade and records what it sends.
struct KeyRig
{
    explicit KeyRig(TerminalTargetPlatform platform = TerminalTargetPlatform::linuxDesktop)
    {
        TerminalOptions options;
        options.scheduler = &clock;
        options.platform = platform;
        options.onOutput = [this](const QString& text) { output += text; };
        options.inputHandler = defaultKeyInputHandler();
        terminal = std::make_unique<Terminal>(std::move(options));
    }

    // What one key press sends; none when no handler answered.
    std::optional<QString> press(TerminalKey key, bool shift = false, bool ctrl = false, bool alt = false)
    {
        output.clear();
        if (!terminal->keyInput(key, shift, ctrl, alt))
            return std::nullopt;
        return output;
    }

    tolvik::test::FakeClock clock;
    QString output;
    std::unique_ptr<Terminal> terminal;
};

struct KeyCase
{
    const char* what;
    TerminalKey key;
    bool shift, ctrl, alt;
    std::optional<QString> sent;
};

TEST(Keytab, MainScreenKeysSendTheirSequences)
{
    using K = TerminalKey;
    const std::vector<KeyCase> cases{
        {"Escape", K::escape, false, false, false, esc("")},
        {"Tab", K::tab, false, false, false, QStringLiteral("\t")},
        {"Control+Tab", K::tab, false, true, false, QStringLiteral("\t")},
        {"Shift+Tab", K::tab, true, false, false, esc("[Z")},
        {"Backspace", K::backspace, false, false, false, QString(QChar(127))},
        {"Control+Backspace", K::backspace, false, true, false, QString(QChar(8))},
        {"Alt+Backspace", K::backspace, false, false, true, QString(QChar(0x17))},
        {"Control+Alt+Backspace", K::backspace, false, true, true, QString(QChar(0x17))},
        {"Up", K::arrowUp, false, false, false, esc("[A")},
        {"Down", K::arrowDown, false, false, false, esc("[B")},
        {"Right", K::arrowRight, false, false, false, esc("[C")},
        {"Left", K::arrowLeft, false, false, false, esc("[D")},
        {"Shift+Up", K::arrowUp, true, false, false, esc("[1;5A")},
        {"Control+Right", K::arrowRight, false, true, false, esc("[1;5C")},
        {"Alt+Left off macOS", K::arrowLeft, false, false, true, esc("[1;5D")},
        {"Shift+Right on the main screen", K::arrowRight, true, false, false, std::nullopt},
        {"Enter", K::enter, false, false, false, QStringLiteral("\r")},
        {"NumEnter", K::numpadEnter, false, false, false, QStringLiteral("\r")},
        {"Home", K::home, false, false, false, esc("[H")},
        {"Control+End", K::end, false, true, false, esc("[1;5F")},
        {"Delete", K::delete_, false, false, false, esc("[3~")},
        {"Shift+Insert", K::insert, true, false, false, esc("[2;2~")},
        {"PgDown", K::pageDown, false, false, false, esc("[6~")},
        {"Alt+PgUp", K::pageUp, false, false, true, esc("[5;3~")},
        {"F1", K::f1, false, false, false, esc("OP")},
        {"Alt+F1", K::f1, false, false, true, esc("O3P")},
        {"F12", K::f12, false, false, false, esc("[24~")},
        {"Control+Shift+F5", K::f5, true, true, false, esc("[15;6~")},
        {"Control+Alt+Shift+F11", K::f11, true, true, true, esc("[23;8~")},
        {"Control+Space", K::space, false, true, false, QString(QChar(0))},
        {"Control+Shift+Space", K::space, true, true, false, QString(QChar(0))},
        {"Space alone", K::space, false, false, false, std::nullopt},
        {"A letter alone", K::keyA, false, false, false, std::nullopt},
        {"Control+C", K::keyC, false, true, false, QString(QChar(3))},
        {"Control+A", K::keyA, false, true, false, QString(QChar(1))},
        {"Control+Z", K::keyZ, false, true, false, QString(QChar(26))},
        {"Control+Shift+C", K::keyC, true, true, false, std::nullopt},
        {"Alt+C", K::keyC, false, false, true, esc("c")},
        {"Alt+B", K::keyB, false, false, true, esc("b")},
        {"Alt+Shift+C", K::keyC, true, false, true, std::nullopt},
        {"Control+Alt+C", K::keyC, false, true, true, std::nullopt},
    };
    KeyRig rig;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> sent = rig.press(c.key, c.shift, c.ctrl, c.alt);
        EXPECT_EQ(sent.has_value(), c.sent.has_value());
        if (sent && c.sent) {
            EXPECT_EQ(*sent, *c.sent);
        }
    }
    // The single NUL really is one character, not an empty text.
    EXPECT_EQ(rig.press(K::space, false, true)->size(), 1);
}

TEST(Keytab, ModesTheHostSetsChangeTheNextKey)
{
    KeyRig rig;
    Terminal& t = *rig.terminal;
    t.write(esc("[?1h"));
    EXPECT_EQ(rig.press(TerminalKey::arrowUp), esc("OA"));
    EXPECT_EQ(rig.press(TerminalKey::arrowLeft), esc("OD"));
    EXPECT_EQ(rig.press(TerminalKey::home), esc("OH"));
    t.write(esc("[?1l"));
    EXPECT_EQ(rig.press(TerminalKey::arrowDown), esc("[B"));

    t.write(esc("[20h"));
    EXPECT_EQ(rig.press(TerminalKey::enter), QStringLiteral("\r\n"));
    t.write(esc("[20l"));
    EXPECT_EQ(rig.press(TerminalKey::enter), QStringLiteral("\r"));

    // On the alternate screen Shift+Right reaches the program; Shift+Up still takes the +AnyMod row.
    t.write(esc("[?1049h"));
    EXPECT_EQ(rig.press(TerminalKey::arrowRight, true), esc("[1;2C"));
    EXPECT_EQ(rig.press(TerminalKey::arrowLeft, true, true), esc("[1;6D"));
    EXPECT_EQ(rig.press(TerminalKey::arrowUp, true), esc("[1;5A"));
}

TEST(Keytab, MacRowsFollowThePlatform)
{
    KeyRig mac(TerminalTargetPlatform::macOS);
    EXPECT_EQ(mac.press(TerminalKey::arrowLeft, false, false, true), esc("b"));
    EXPECT_EQ(mac.press(TerminalKey::arrowRight, false, false, true), esc("f"));
    EXPECT_EQ(mac.press(TerminalKey::keyC, false, false, true), std::nullopt);
    KeyRig linuxRig;
    EXPECT_EQ(linuxRig.press(TerminalKey::arrowRight, false, false, true), esc("[1;5C"));
}

TEST(Keytab, BuiltInTableParsesWithItsRowsInOrder)
{
    const Keytab& table = Keytab::defaultKeytab();
    EXPECT_EQ(table.name, QStringLiteral("Default (XFree 4)"));
    ASSERT_FALSE(table.records.empty());
    EXPECT_EQ(table.records.front().key, TerminalKey::escape);
    EXPECT_EQ(table.records.back().action.type, KeytabActionType::shortcut);
    EXPECT_EQ(table.records.back().action.value, QStringLiteral("scrollDownToBottom"));
    // The shortcut rows stay unreachable: +AnyMod rows answer Shift+Up first.
    const KeytabRecord* row = table.find(TerminalKey::arrowUp, true, false, false, false, false, false, false, false);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->action.type, KeytabActionType::input);
    EXPECT_TRUE(table.toString().startsWith(QStringLiteral("keyboard \"Default (XFree 4)\"\nEscape  : \"\\E\"\n")));
}

TEST(Keytab, TokenizerReadsConditionsWithOrWithoutBlanks)
{
    const std::vector<KeytabToken> tokens =
        tokenizeKeytab(QStringLiteral("  key Return-Shift+NewLine:\"\\r\\n\" # comment\n# whole line\nnoise\n"));
    using T = KeytabTokenType;
    const std::vector<KeytabToken> expected{
        {T::keyDefine, {}},  {T::keyName, "Return"}, {T::modeStatus, "-"}, {T::mode, "Shift"},
        {T::modeStatus, "+"}, {T::mode, "NewLine"}, {T::colon, {}},       {T::input, "\\r\\n"},
    };
    EXPECT_EQ(tokens, expected);

    const Keytab parsed = Keytab::parse(
        QStringLiteral("keyboard \"a\"\nkeyboard \"b\"\nkey F1 +Shift-Shift : \"x\"\nkey Up +Shift : scrollLineUp\n"));
    EXPECT_EQ(parsed.name, QStringLiteral("b"));
    ASSERT_EQ(parsed.records.size(), 2U);
    EXPECT_EQ(parsed.records[0].shift, std::optional<bool>(false)); // a repeated mode keeps its last value
    EXPECT_EQ(parsed.records[1].toString(), QStringLiteral("Up +Shift : scrollLineUp"));
}

TEST(Keytab, MalformedTablesAreRejectedWhole)
{
    // No colon, an unquoted keyboard name, an unclosed quote: the tokenizer refuses.
    for (const char* text : {"key Tab -Shift \"\\t\"", "keyboard Default", "key Tab : \"\\t"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Keytab::parse(QString::fromUtf8(text)), TokenizeError);
    }
    // Unknown key name (names are case-sensitive), unknown mode, missing action, a keyboard line
    // with nothing after it is impossible, so a good row then a bad one must still fail whole.
    for (const char* text : {"key Tabulator : \"x\"", "key tab : \"x\"", "key Tab +Hyper : \"x\"", "key Tab :",
                             "key Escape : \"\\E\"\nkey Nope : \"x\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Keytab::parse(QString::fromUtf8(text)), ParseError);
    }
}

TEST(Keytab, UnescapeAppliesItsReplacementsInOrder)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("\\E[A"), esc("[A")},
        {QStringLiteral("a\\tb\\rc\\nd\\be"), QStringLiteral("a\tb\rc\nd") + QChar(8) + QStringLiteral("e")},
        {QStringLiteral("\\\""), QStringLiteral("\"")},
        {QStringLiteral("\\x7f\\x1B"), QString(QChar(127)) + QChar(27)},
        {QStringLiteral("\\xZZ"), QStringLiteral("\\xZZ")},
        // The doubled backslash is reduced first, so a written pair before "n" ends as a line feed.
        {QStringLiteral("\\\\n"), QStringLiteral("\n")},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(keytabUnescape(in), out);
    }
    EXPECT_EQ((KeytabAction{KeytabActionType::shortcut, QStringLiteral("scroll\\E")}.unescapedValue()),
              QStringLiteral("scroll\\E"));
}

} // namespace
} // namespace tolvik::term::test
