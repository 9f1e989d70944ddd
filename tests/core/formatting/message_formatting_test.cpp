#include "core/formatting/message_formatting.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tolvik {

void PrintTo(const MessageRun& run, std::ostream* os)
{
    *os << run.toString().toStdString();
}

void PrintTo(const MessageBlock& block, std::ostream* os)
{
    *os << "MessageBlock(kind " << int(block.kind) << ", depth " << block.depth;
    if (block.marker)
        *os << ", marker '" << block.marker->toStdString() << "'";
    if (block.level)
        *os << ", level " << *block.level;
    *os << ",";
    for (const MessageRun& run : block.runs)
        *os << " " << run.toString().toStdString();
    *os << ")";
}

namespace {

MessageRun fmtRun(const QString& text, const char* styles = "", const std::optional<QString>& link = std::nullopt)
{
    MessageRun run;
    run.text = text;
    const QString s = QString::fromLatin1(styles);
    run.bold = s.contains(QLatin1Char('b'));
    run.italic = s.contains(QLatin1Char('i'));
    run.strike = s.contains(QLatin1Char('s'));
    run.code = s.contains(QLatin1Char('c'));
    run.link = link;
    return run;
}

MessageBlock fmtBlock(MessageBlockKind kind, QList<MessageRun> runs, int depth = 0,
                      std::optional<QString> marker = std::nullopt, std::optional<int> level = std::nullopt)
{
    return MessageBlock{kind, std::move(runs), level, std::move(marker), depth};
}

MessageBlock fmtParagraph(QList<MessageRun> runs, int depth = 0)
{
    return fmtBlock(MessageBlockKind::paragraph, std::move(runs), depth);
}

} // namespace

TEST(MessageFormatting, InlineStyles)
{
    using K = MessageBlockKind;
    struct Case
    {
        QString text;
        QList<MessageBlock> expected;
    };
    const Case cases[] = {
        {"**bold _it_ bold**", {fmtParagraph({fmtRun("bold ", "b"), fmtRun("it", "bi"), fmtRun(" bold", "b")})}},
        {"a ~~gone~~ `x*y` done", {fmtParagraph({fmtRun("a "), fmtRun("gone", "s"), fmtRun(" "), fmtRun("x*y", "c"),
                                                 fmtRun(" done")})}},
        // Entities split the text nodes; one style keeps one run.
        {"Tom &amp; Jerry &lt;3", {fmtParagraph({fmtRun("Tom & Jerry <3")})}},
        {"line one\nline two", {fmtParagraph({fmtRun("line one\nline two")})}},
        {"hard  \nbreak", {fmtParagraph({fmtRun("hard\nbreak")})}},
        {"see [docs](https://d.io/a) now", {fmtParagraph({fmtRun("see "), fmtRun("docs", "", "https://d.io/a"),
                                                           fmtRun(" now")})}},
        {"**[bold link](https://d.io)**", {fmtParagraph({fmtRun("bold link", "b", "https://d.io")})}},
        // Autolinks show their own target: plain runs.
        {"go to https://x.y/p and <https://a.b>", {fmtParagraph({fmtRun("go to https://x.y/p and https://a.b")})}},
        {"![cat photo](c.png) ![](d.png)", {fmtParagraph({fmtRun("cat photo ")})}},
        {"<b>not bold</b>", {fmtParagraph({fmtRun("<b>not bold</b>")})}},
        {"# Title *x*", {fmtBlock(K::heading, {fmtRun("Title "), fmtRun("x", "i")}, 0, std::nullopt, 1)}},
        {"###### Six", {fmtBlock(K::heading, {fmtRun("Six")}, 0, std::nullopt, 6)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMessageFormatting(c.text), c.expected) << c.text.toStdString();
}

TEST(MessageFormatting, ListsQuotesAndCode)
{
    using K = MessageBlockKind;
    const QString bullet = QStringLiteral("• ");
    const QString quote = QStringLiteral("▌ ");
    struct Case
    {
        QString text;
        QList<MessageBlock> expected;
    };
    const Case cases[] = {
        {"3. a\n4. b", {fmtBlock(K::orderedList, {fmtRun("a")}, 0, "3. "), fmtBlock(K::orderedList, {fmtRun("b")}, 0, "4. ")}},
        {"- a\n  - b\n  - c\n- d",
         {fmtBlock(K::bulletList, {fmtRun("a")}, 0, bullet), fmtBlock(K::bulletList, {fmtRun("b")}, 1, bullet),
          fmtBlock(K::bulletList, {fmtRun("c")}, 1, bullet), fmtBlock(K::bulletList, {fmtRun("d")}, 0, bullet)}},
        // A loose item: the first paragraph is the item, the next one a block below it.
        {"1. first\n\n   more\n2. next",
         {fmtBlock(K::orderedList, {fmtRun("first")}, 0, "1. "), fmtParagraph({fmtRun("more")}, 1),
          fmtBlock(K::orderedList, {fmtRun("next")}, 0, "2. ")}},
        // An item of nothing but a quote adds no block of its own; the number still counts.
        {"1. > q\n2. b",
         {fmtBlock(K::blockquote, {fmtRun("q")}, 1, quote), fmtBlock(K::orderedList, {fmtRun("b")}, 0, "2. ")}},
        {"-  \n- x", {fmtBlock(K::bulletList, {fmtRun("")}, 0, bullet), fmtBlock(K::bulletList, {fmtRun("x")}, 0, bullet)}},
        {"> said\n>\n> - one\n> - two",
         {fmtBlock(K::blockquote, {fmtRun("said")}, 0, quote), fmtBlock(K::bulletList, {fmtRun("one")}, 0, bullet),
          fmtBlock(K::bulletList, {fmtRun("two")}, 0, bullet)}},
        {"> # Head", {fmtBlock(K::heading, {fmtRun("Head")}, 0, std::nullopt, 1)}},
        {"```js\nconst a = 1;\n\nreturn a;\n```", {fmtParagraph({fmtRun("const a = 1;\n\nreturn a;", "c")})}},
        {"    indented code\n", {fmtParagraph({fmtRun("indented code", "c")})}},
        {"| a | b |\n|---|---|\n| **1** | 2 |", {fmtParagraph({fmtRun("ab"), fmtRun("1", "b"), fmtRun("2")})}},
        {"<div>\nraw\n</div>", {fmtParagraph({fmtRun("<div>\nraw\n</div>")})}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMessageFormatting(c.text), c.expected) << c.text.toStdString();
}

TEST(MessageFormatting, TextsWithNothingToCollect)
{
    EXPECT_TRUE(parseMessageFormatting(QString()).isEmpty());
    for (const QString& text : {QStringLiteral("---"), QStringLiteral("   "), QStringLiteral("***\n\n___")})
        EXPECT_EQ(parseMessageFormatting(text), QList<MessageBlock>{fmtParagraph({fmtRun(text)})}) << text.toStdString();
}

TEST(MessageFormatting, QuickTest)
{
    struct Case
    {
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {"plain words, nothing else", false},
        {"see [x](https://a.b/c_d)", false},
        {"snake_case_name", false},
        {"2 > 1", false},
        {"2 * 3 = 6, 4 * 5 = 20", false},
        {"#general is busy, C# too", false},
        {"~/notes and ~/work", false},
        {"**bold**", true},
        {"`code`", true},
        {"```\nblock\n```", true},
        {"> quoted", true},
        {"- item", true},
        {"10) item", true},
        {"# Heading", true},
        {"~~struck~~", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasMessageFormatting(c.text), c.expected) << c.text.toStdString();
}

// Texts the quick test answers without parsing answer what a parse says.
TEST(MessageFormatting, QuickTestAgreesWithTheParseOnHashesAnglesIndentsAndSecondLines)
{
    const auto byParse = [](const QString& text) {
        for (const MessageBlock& block : parseMessageFormatting(text)) {
            if (block.kind != MessageBlockKind::paragraph)
                return true;
            for (const MessageRun& run : block.runs) {
                if (run.bold || run.italic || run.strike || run.code)
                    return true;
            }
        }
        return false;
    };
    const QString texts[] = {
        "issue #12 is fixed",
        "build -> test -> ship #42",
        "Sounds good, talk soon. #9999",
        "a > b and c >= d",
        "#general is busy",
        "# Heading",
        "###### six",
        "> quoted #1",
        "   # indented heading",
        "    code # block",
        "\tcode # block",
        "<div>#1</div>",
        "- item #1",
        "+ item > x",
        "1. step #1",
        "2) step > x",
        "title #1\n===",
        "a | b #\n--|--\n1 | 2",
        "line one #\n    code",
        "head #\n> quote",
        "bold **#1**",
        "`#code`",
        "~~#struck~~",
        "snake_#case",
        "&#35; not a heading",
        "[#1]: https://d.io/a",
        "see <https://d.io/#top>",
        "\u00a0# nbsp first",
        // List lines, at the start or after a line feed, indented or not.
        "1. first",
        "12) twelfth",
        "12.x not a list",
        "  - indented item",
        "+\ttabbed item",
        "-x not a list",
        "plain\n- then a list",
        "plain\n   3. then a number",
        "plain - with a dash",
        "\n\n- after blank lines",
        "trailing line feed\n",
        // Lines led by spaces or tabs, and blocks made by a second line.
        "    indented code",
        "\tcode after a tab",
        "intro\n\n    four spaces of code",
        "intro\n\n\tsome code",
        "  two spaces only",
        "Title\n=====",
        "Title\n-----",
        "a = b",
        "x\n-",
        "1.",
        "2)",
        "-",
        "a <b>bold</b> word",
        "<em>all</em>",
        "price < 5 and > 3",
        "plain words only",
    };
    for (const QString& text : texts)
        EXPECT_EQ(hasMessageFormatting(text), byParse(text)) << text.toStdString();
}

TEST(MessageFormatting, OnlyWebMailAndInAppLinksOpen)
{
    struct Case
    {
        QString link;
        bool openable;
    };
    const Case cases[] = {
        {"https://d.io/a", true},
        {"http://d.io", true},
        {"mailto:ana@d.io", true},
        {"task:abc-1", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"file:///app/tasks/t-1", false},
        {"javascript://app/tasks/t-1", false},
        {"data:text/html,<b>x</b>", false},
        {"relative/path", false},
    };
    for (const auto& c : cases) {
        const auto blocks = parseMessageFormatting(QStringLiteral("[here](") + c.link + QLatin1Char(')'));
        ASSERT_EQ(blocks.size(), 1) << c.link.toStdString();
        const MessageRun& run = blocks.first().runs.first();
        EXPECT_EQ(run.link, c.link) << "the target is kept as written";
        EXPECT_EQ(run.isOpenableLink(), c.openable) << c.link.toStdString();
    }
    EXPECT_FALSE(fmtRun("plain").isOpenableLink());
}

TEST(MessageFormatting, RunsDescribeThemselves)
{
    EXPECT_EQ(fmtRun("a\nb").toString(), QStringLiteral("MessageRun(a\\nb)"));
    EXPECT_EQ(fmtRun("x", "bc", "https://x.y").toString(), QStringLiteral("MessageRun(x, bold code link=https://x.y)"));
    const MessageRun styled = fmtRun("x", "is");
    EXPECT_TRUE(styled.withText(QStringLiteral("y")).sameStyleAs(styled));
    EXPECT_EQ(styled.withText(QStringLiteral("y")).text, QStringLiteral("y"));
    EXPECT_FALSE(styled.sameStyleAs(fmtRun("x", "i")));
}

} // namespace tolvik
