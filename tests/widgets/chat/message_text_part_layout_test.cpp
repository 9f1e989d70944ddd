#include "widgets/chat/transcript/message_text_part_layout.h"

#include "core/theme/app_tokens.h"
#include "widgets/chat/transcript/message_text_layouts.h" // MessageTextLook

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace tolvik {
namespace {

// A family and hinting the comparison runs under, so that no machine's own font settings
// can hide a difference in how the two engines round a font's metrics.
struct LayoutTestFonts
{
    const char* family;
    QFont::HintingPreference hinting;
    const char* name;
};

MessageTextLook layoutTestLook(const LayoutTestFonts& fonts, bool centered = false)
{
    const AppTokens tokens = AppTokens::forCurrentPack(Brightness::Light);
    MessageTextLook look;
    look.baseFont = tokens.bodyFont;
    look.baseFont.setFamilies({QString::fromLatin1(fonts.family)});
    look.baseFont.setHintingPreference(fonts.hinting);
    look.fontSize = 14;
    look.lineHeight = 1.4286;
    look.paragraphGap = 4;
    look.listGap = 7;
    look.centered = centered;
    look.text = tokens.color(ColorRole::TextPrimary);
    look.primary = tokens.color(ColorRole::Accent);
    return look;
}

MessageSpan layoutTestSpan(const QString& text, MessageSpanKind kind = MessageSpanKind::plain)
{
    MessageSpan span;
    span.text = text;
    span.kind = kind;
    return span;
}

MessageTextContext layoutTestContext()
{
    MessageTextContext context;
    context.participants = {{QStringLiteral("Bo Lind"), QStringLiteral("u2")}};
    return context;
}

MessageSpans layoutTestText(const QString& text)
{
    return messageContentSpans(text, layoutTestContext());
}

MessageSpans layoutTestMarkdown(const QString& text)
{
    return markdownBodySpans(text, layoutTestContext());
}

QImage layoutTestPaint(const MessageTextPartLayout& layout, QSize size, int from = -1, int to = -1)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.draw(painter, QRectF(QPointF(0, 0), size), from, to, QColor(0, 90, 255, 64));
    return image;
}

struct LayoutTestCase
{
    const char* name;
    MessageSpans spans;
    int width = 320;
    bool centered = false;
    bool light = true; // laid out without a document
};

std::vector<LayoutTestCase> layoutTestCases()
{
    MessageSpan bold = layoutTestSpan(QStringLiteral("bold words "));
    bold.bold = true;
    MessageSpan italic = layoutTestSpan(QStringLiteral("slanted words "));
    italic.italic = true;
    MessageSpan code = layoutTestSpan(QStringLiteral("run --all"));
    code.code = true;
    MessageSpan heading = layoutTestSpan(QStringLiteral("A heading that wraps over lines"));
    heading.fontScale = 1.32;
    heading.bold = true;
    MessageSpan struck = layoutTestSpan(QStringLiteral(" gone"));
    struck.strike = true;

    MessageSpan ann = layoutTestSpan(QStringLiteral("Ann Lee"), MessageSpanKind::personName);
    ann.key = QStringLiteral("person:u1");
    ann.tap = {MessageTapKind::contactSheet, QStringLiteral("u1"), {}};
    MessageSpan bo = layoutTestSpan(QStringLiteral("Bo Lind"), MessageSpanKind::personName);
    bo.key = QStringLiteral("person:u2");
    bo.tap = {MessageTapKind::contactSheet, QStringLiteral("u2"), {}};
    MessageSpan marker = layoutTestSpan(QStringLiteral("2. "), MessageSpanKind::marker);

    const QString longSentence = QStringLiteral(
        "The quarterly review moved to Thursday so design can finish the screens and the launch notes can go out "
        "on Friday morning, after support has read them.");
    return {
        {"one line", layoutTestText(QStringLiteral("sounds good, see you at 3"))},
        {"wrapped", layoutTestText(longSentence), 200},
        {"paragraphs", {layoutTestSpan(QStringLiteral("First paragraph of the note.")),
                        layoutTestSpan({}, MessageSpanKind::gap),
                        layoutTestSpan(QStringLiteral("Second paragraph, long enough to wrap once at least."))},
         220},
        {"line ends inside a run", {layoutTestSpan(QStringLiteral("line one\nline two\r\nline three"))}},
        {"list gap",
         {layoutTestSpan(QStringLiteral("Plan:")), layoutTestSpan({}, MessageSpanKind::listGap),
          layoutTestSpan(QStringLiteral("1. "), MessageSpanKind::marker), layoutTestSpan(QStringLiteral("ship the fix")),
          layoutTestSpan({}, MessageSpanKind::lineBreak), marker,
          layoutTestSpan(QStringLiteral("tell support about it today")), layoutTestSpan({}, MessageSpanKind::listGap),
          layoutTestSpan(QStringLiteral("Done."))},
         160},
        {"a heading paragraph", {heading, layoutTestSpan({}, MessageSpanKind::gap), code}, 180},
        {"runs of one font in other colours",
         {layoutTestSpan(QStringLiteral("then ")), marker, layoutTestSpan(QStringLiteral("and go on to the end"))}, 150},
        {"names in a note", {ann, layoutTestSpan(QStringLiteral(" added ")), bo,
                             layoutTestSpan(QStringLiteral(" and Cy to the room"))},
         150, true},
        {"right to left", layoutTestText(QStringLiteral("שלום לכולם, הפגישה עברה ליום חמישי בבוקר אחרי הצהריים")), 180},
        {"mixed directions", layoutTestText(QStringLiteral("The file is called שלום.txt and it opens fine")), 200},
        {"centred", layoutTestText(QStringLiteral("Ann Lee added Bo Lind and Cy to the room")), 150, true},
        {"tab", layoutTestText(QStringLiteral("name\tvalue\tmore"))},
        {"trailing spaces", layoutTestText(QStringLiteral("ends with spaces    ")), 120},
        {"line separator", {layoutTestSpan(QStringLiteral("first half\u2028second half"))}},
        {"no strong direction", layoutTestText(QStringLiteral("12:30 - 14:00 ... !!"))},
        {"long word", layoutTestText(QStringLiteral("see supercalifragilisticexpialidociouslylongidentifier now")), 120},
        {"long path after a gap",
         {layoutTestSpan(QStringLiteral("Read this:")), layoutTestSpan({}, MessageSpanKind::gap),
          layoutTestSpan(QStringLiteral("/var/log/a/really/long/path/that/wraps/anywhere/because/it/is/long then"))},
         140},
        {"long word last", {layoutTestSpan(QStringLiteral("ends in aVeryLongWordThatCannotFitOnOneLineAtAll"))}, 100},
        // These take the document: the comparison shows both paths agree on them.
        {"styled runs", {bold, italic, code, struck}, 180, false, false},
        {"mentions and links", layoutTestText(QStringLiteral("@Bo Lind look at https://example.com/plan and "
                                                             "mail ops@example.com before the call")),
         210, false, false},
        {"narrower than a letter", layoutTestText(QStringLiteral("wide")), 4, false, false},
        {"emoji", layoutTestText(QStringLiteral("nice \U0001F389 work")), 320, false, false},
        {"empty paragraph", {layoutTestSpan(QStringLiteral("a\n\nb"))}, 320, false, false},
        {"isolate", layoutTestText(QStringLiteral("\u2067שלום\u2069 said Ann, twice")), 320, false, false},
        {"isolate that wraps", layoutTestText(QStringLiteral("Ann wrote \u2067שלום לכולם, הפגישה עברה\u2069 and left")),
         150, false, false},
        // Markdown bodies: headings, quotes, lists and code in the fonts their renderer gives them.
        {"markdown heading", layoutTestMarkdown(QStringLiteral("## Plan for the week\n\nShip on Friday.")), 200},
        {"markdown quote", layoutTestMarkdown(QStringLiteral("> quoted words that wrap onto a second line\n\nreply")),
         180},
        {"markdown lists", layoutTestMarkdown(QStringLiteral("- one\n- two that is longer than the line\n\n1. three")),
         160},
        {"markdown code", layoutTestMarkdown(QStringLiteral("Run `make check` first:\n\n```\nmake -j4 all\n```")), 200,
         false, false},
    };
}

void checkLayoutAsDocument(const LayoutTestFonts& fonts, const LayoutTestCase& c)
{
    SCOPED_TRACE(c.name);
    const MessageTextLook look = layoutTestLook(fonts, c.centered);
    const auto light = MessageTextPartLayout::build(c.spans, look, c.width);
    const auto document =
        MessageTextPartLayout::build(c.spans, look, c.width, MessageTextPartLayout::Engine::document);
    ASSERT_TRUE(document->usesDocument());
    if (c.light != !light->usesDocument())
        ADD_FAILURE() << (c.light ? "took a document" : "took no document");

    EXPECT_EQ(light->lineCount(), document->lineCount());
    EXPECT_DOUBLE_EQ(light->height(), document->height());
    EXPECT_DOUBLE_EQ(light->idealWidth(), document->idealWidth());
    EXPECT_EQ(light->characterCount(), document->characterCount());
    ASSERT_GT(light->lineCount(), 0);
    for (int i = 0; i < light->lineCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(light->lineAt(i).top, document->lineAt(i).top);
        EXPECT_DOUBLE_EQ(light->lineAt(i).height, document->lineAt(i).height);
        EXPECT_DOUBLE_EQ(light->lineAt(i).right, document->lineAt(i).right);
    }
    const int count = light->characterCount();
    EXPECT_EQ(light->textBetween(0, count), document->textBetween(0, count));
    EXPECT_EQ(light->textBetween(3, count - 4), document->textBetween(3, count - 4));

    const QSize size(c.width, int(std::ceil(light->height())) + 4);
    EXPECT_TRUE(layoutTestPaint(*light, size) == layoutTestPaint(*document, size));
    EXPECT_TRUE(layoutTestPaint(*light, size, 2, count - 3) == layoutTestPaint(*document, size, 2, count - 3))
        << "a selection";
    const QSize cut(c.width, int(std::ceil(light->lineAt(0).top + light->lineAt(0).height)));
    EXPECT_TRUE(layoutTestPaint(*light, cut) == layoutTestPaint(*document, cut)) << "the first line only";

    int anchors = 0;
    for (int y = -2; y < size.height() + 2; y += 2) {
        for (int x = -2; x < c.width + 4; x += 3) {
            const QPointF point(x + 0.5, y + 0.5);
            ASSERT_EQ(light->hitTest(point), document->hitTest(point)) << x << "," << y;
            const QString key = document->anchorAt(point);
            ASSERT_EQ(light->anchorAt(point), key) << x << "," << y;
            anchors += key.isEmpty() ? 0 : 1;
        }
    }
    if (QByteArray(c.name) == "names in a note" || QByteArray(c.name) == "mentions and links")
        EXPECT_GT(anchors, 20) << "the names and links are hit";
}

// The light layout places, measures, hits and draws every text exactly as the
// document it stands in for, in each family and hinting: the line heights a font
// gives differ between them, and each is cut to 1/64 px the document's way.
TEST(MessageTextPartLayout, LaysOutHitsAndDrawsAsTheDocument)
{
    const LayoutTestFonts configurations[] = {
        {"Noto Sans", QFont::PreferNoHinting, "Noto Sans, no hinting"},
        {"Noto Sans", QFont::PreferVerticalHinting, "Noto Sans, slight hinting"},
        {"Noto Sans", QFont::PreferFullHinting, "Noto Sans, full hinting"},
        {"Geist", QFont::PreferNoHinting, "Geist, no hinting"},
        {"Geist", QFont::PreferVerticalHinting, "Geist, slight hinting"},
        {"Geist", QFont::PreferFullHinting, "Geist, full hinting"},
    };
    const std::vector<LayoutTestCase> cases = layoutTestCases();
    for (const LayoutTestFonts& fonts : configurations) {
        SCOPED_TRACE(fonts.name);
        for (const LayoutTestCase& c : cases)
            checkLayoutAsDocument(fonts, c);
    }
}

} // namespace
} // namespace tolvik
