#include "core/computers/command_question.h"
#include "core/computers/terminal_text_search.h"

#include "support/fakes/fake_clock.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tolvik {
namespace {

struct SearchRig
{
    explicit SearchRig(int columns = 20, int rows = 6)
    {
        term::TerminalOptions options;
        options.scheduler = &clock;
        options.onOutput = [this](const QString& text) { output += text; };
        terminal = std::make_unique<term::Terminal>(std::move(options));
        terminal->resize(columns, rows);
    }
    void write(const QString& text) { terminal->write(text); }
    const term::Buffer& buffer() const { return terminal->buffer(); }
    std::vector<TerminalMatch> find(const QString& query) const { return findInBuffer(buffer(), query); }

    test::FakeClock clock;
    QString output;
    std::unique_ptr<term::Terminal> terminal;
};

QString esc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

TEST(TerminalTextSearch, AWordAcrossASoftWrapIsOneMatchAndAcrossAHardBreakNone)
{
    SearchRig rig(10, 6);
    rig.write(QStringLiteral("12345678hello\r\nwor\r\nld"));
    const std::vector<TerminalMatch> wrapped = rig.find(QStringLiteral("hello"));
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(wrapped[0].start, (term::CellOffset{8, 0}));
    EXPECT_EQ(wrapped[0].end, (term::CellOffset{3, 1})) << "ends just after the o on the next row";
    EXPECT_TRUE(rig.find(QStringLiteral("world")).empty()) << "a hard line break is not joined";
}

TEST(TerminalTextSearch, LinesAreMatchedCaseInsensitivelyWithoutOverlapsInBufferOrder)
{
    SearchRig rig(30, 6);
    rig.write(QStringLiteral("Error one\r\nABCABC ERROR\r\naaaa error"));
    const std::vector<TerminalMatch> errors = rig.find(QStringLiteral("eRRor"));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].start, (term::CellOffset{0, 0}));
    EXPECT_EQ(errors[1].start, (term::CellOffset{7, 1}));
    EXPECT_EQ(errors[2].start, (term::CellOffset{5, 2}));
    EXPECT_EQ(rig.find(QStringLiteral("abc")).size(), 2u);
    EXPECT_EQ(rig.find(QStringLiteral("aa")).size(), 2u) << "four a's hold two matches of aa, not three";
    EXPECT_TRUE(rig.find(QString()).empty());
}

TEST(TerminalTextSearch, CellsKeepTheirColumnsAroundWideCharactersAndGaps)
{
    SearchRig rig(20, 4);
    // A wide character, then a gap of empty cells made by moving the cursor, then a word.
    rig.write(QStringLiteral("\u4e16x") + esc("[6G") + QStringLiteral("end"));
    const TerminalLine line = TerminalLine::around(rig.buffer(), 0);
    EXPECT_EQ(line.text, QStringLiteral("\u4e16x  end")) << "the wide character's second half gives nothing, the gap spaces";
    ASSERT_EQ(line.widths.size(), std::size_t(line.text.size()));
    EXPECT_EQ(line.widths[0], 2);
    const std::vector<TerminalMatch> wide = rig.find(QStringLiteral("\u4e16"));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].end, (term::CellOffset{2, 0})) << "a wide character ends two columns on";
    const std::vector<TerminalMatch> end = rig.find(QStringLiteral("end"));
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].start, (term::CellOffset{5, 0}));
    EXPECT_EQ(line.indexAt(term::CellOffset{1, 0}), 0) << "either half of a wide character is that character";
}

TEST(TerminalTextSearch, StepsWrapAtBothEndsAndAFreshSearchStartsAtTheLast)
{
    struct Case
    {
        int count, old, step, expected;
    };
    const Case cases[] = {
        {3, 2, 1, 0}, {3, 0, -1, 2}, {3, 1, 1, 2}, {3, 1, 0, 2}, {3, -1, 1, 2}, {0, 1, 1, -1}, {2, 7, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextFindIndex(c.count, c.old, c.step), c.expected) << c.count << " " << c.old << " " << c.step;
}

TEST(TerminalTextSearch, LinksEndBeforeClosingPunctuationAndKeepTheirOwnBrackets)
{
    struct Case
    {
        const char* text;
        int index;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {"see https://a.io/x.", 6, QStringLiteral("https://a.io/x")},
        {"(see https://a.io/x)", 7, QStringLiteral("https://a.io/x")},
        {"https://w.org/wiki/B_(a)", 3, QStringLiteral("https://w.org/wiki/B_(a)")},
        {"go http://h/p?q=1, then", 5, QStringLiteral("http://h/p?q=1")},
        {"see https://a.io/x.", 18, std::nullopt}, // the trimmed dot
        {"see https://a.io/x.", 2, std::nullopt},
        {"ftp://a.io/x", 3, std::nullopt},
        {"'https://a.io/q'", 5, QStringLiteral("https://a.io/q")},
        {"https://a.io", -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlAt(QString::fromUtf8(c.text), c.index), c.link) << c.text << " @" << c.index;
}

TEST(TerminalTextSearch, ABracketedPasteCannotEndItselfEarly)
{
    SearchRig rig;
    rig.write(esc("[?2004h"));
    rig.terminal->paste(QStringLiteral("a") + esc("[201~") + QStringLiteral("rm x\n"));
    EXPECT_EQ(rig.output, esc("[200~") + QStringLiteral("arm x\n") + esc("[201~"));
}

TEST(CommandQuestion, DescribesTheCommandItsEndAndTheLastOfItsOutput)
{
    EXPECT_EQ(commandQuestion(QStringLiteral("ls /nope"), 2, QStringLiteral("No such file")),
              QStringLiteral("`ls /nope` failed with exit code 2 in my terminal.\n\n```\nNo such file\n```\n\n"));
    EXPECT_EQ(commandQuestion(std::nullopt, std::nullopt, QString()), QStringLiteral("This command is still running in my terminal.\n\n"));
    EXPECT_EQ(commandQuestion(QStringLiteral("make"), 0, QString()), QStringLiteral("`make` finished in my terminal.\n\n"));

    const QString long4001 = QStringLiteral("x") + QString(4000, QLatin1Char('y'));
    EXPECT_EQ(commandQuestion(QStringLiteral("make"), 1, long4001),
              QStringLiteral("`make` failed with exit code 1 in my terminal.\n\n```\n\u2026\n") + QString(4000, QLatin1Char('y'))
                  + QStringLiteral("\n```\n\n"));
    const QString whole = QString(4000, QLatin1Char('z'));
    EXPECT_FALSE(commandQuestion(QStringLiteral("make"), 1, whole).contains(QChar(0x2026))) << "4000 characters are given whole";
}

} // namespace
} // namespace tolvik
