#include "core/text/inline_links.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tolvik {

void PrintTo(const InlineLink& link, std::ostream* os)
{
    *os << "{" << link.label.toStdString() << ", " << link.url.toStdString() << ", " << link.start << ", "
        << link.end << "}";
}

void PrintTo(const PasteLinkOutcome& outcome, std::ostream* os)
{
    *os << "{" << outcome.text.toStdString() << ", " << outcome.offset << "}";
}

TEST(InlineLinks, AddressChecks)
{
    struct Case
    {
        const char* text;
        bool http;
        bool safe;
    };
    const Case cases[] = {
        {"https://example.com/a", true, true},
        {"  HTTP://Example.com  ", true, true},
        {"mailto:ada@example.com", false, true},
        {"http:", false, true},
        {"https:/path-only", false, true},
        {"ftp://example.com", false, false},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
        {"example.com", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isHttpUrl(QString::fromUtf8(c.text)), c.http) << c.text;
        EXPECT_EQ(isSafeUrl(QString::fromUtf8(c.text)), c.safe) << c.text;
    }
}

TEST(InlineLinks, ParseAndFlatten)
{
    const QString text = QStringLiteral("\U0001F600 [Docs](https://a.com/d) and [](https://b.com) but [](), [x](a b)");
    const std::vector<InlineLink> expected = {
        {QStringLiteral("Docs"), QStringLiteral("https://a.com/d"), 3, 26},
        {QString(), QStringLiteral("https://b.com"), 31, 48},
    };
    EXPECT_EQ(parseInlineLinks(text), expected);
    EXPECT_EQ(flattenMarkdownLinks(text),
              QStringLiteral("\U0001F600 Docs and https://b.com but [](), [x](a b)"));

    EXPECT_TRUE(parseInlineLinks(QString()).empty());
    EXPECT_EQ(flattenMarkdownLinks(QString()), QString());
    EXPECT_EQ(flattenMarkdownLinks(QStringLiteral("no links")), QStringLiteral("no links"));
    // A bracket inside the label breaks the link at the inner bracket.
    EXPECT_EQ(flattenMarkdownLinks(QStringLiteral("[a [b](u)")), QStringLiteral("[a b"));
}

TEST(InlineLinks, BuiltLinksAlwaysReadBack)
{
    const QString markdown = buildLinkMarkdown(QStringLiteral("  The [best]\n  page\t "),
                                               QStringLiteral("https://en.example.org/wiki/A_(b)"));
    EXPECT_EQ(markdown, QStringLiteral("[The best page](https://en.example.org/wiki/A_%28b%29)"));
    const std::vector<InlineLink> links = parseInlineLinks(markdown);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].label, QStringLiteral("The best page"));
    EXPECT_EQ(links[0].url, QStringLiteral("https://en.example.org/wiki/A_%28b%29"));
    EXPECT_EQ(links[0].end, markdown.size());

    EXPECT_EQ(encodeLinkUrl(QStringLiteral("a(b)c)")), QStringLiteral("a%28b%29c%29"));
}

TEST(InlineLinks, DomainFromUrl)
{
    EXPECT_EQ(domainFromUrl(QStringLiteral(" https://Docs.Example.com/a ")), QStringLiteral("docs.example.com"));
    EXPECT_EQ(domainFromUrl(QStringLiteral(" mailto:ada@example.com ")), QStringLiteral("mailto:ada@example.com"));
    EXPECT_EQ(domainFromUrl(QStringLiteral("not a url")), QStringLiteral("not a url"));
}

TEST(InlineLinks, ResolvePaste)
{
    struct Case
    {
        const char* name;
        QString pasted;
        qsizetype start;
        qsizetype end;
        QString field;
        PasteLinkOutcome outcome;
    };
    const QString field = QStringLiteral("read this now");
    const Case cases[] = {
        {"no selection inserts the address as text", QStringLiteral("https://a.com"), 5, 5, field,
         {QStringLiteral("read https://a.comthis now"), 18}},
        {"an address over a word makes a link", QStringLiteral(" https://a.com/(x) "), 5, 9, field,
         {QStringLiteral("read [this](https://a.com/%28x%29) now"), 34}},
        {"mailto over a word makes a link", QStringLiteral("mailto:a@b.com"), 0, 4, field,
         {QStringLiteral("[read](mailto:a@b.com) this now"), 22}},
        {"ftp over a word replaces it", QStringLiteral("ftp://a.com"), 5, 9, field,
         {QStringLiteral("read ftp://a.com now"), 16}},
        {"two words replace the selection", QStringLiteral("https://a.com b"), 5, 9, field,
         {QStringLiteral("read https://a.com b now"), 20}},
        {"an end beyond the text collapses the selection", QStringLiteral("https://a.com"), 5, 99, field,
         {QStringLiteral("read https://a.comthis now"), 18}},
        {"a negative start goes to the end", QStringLiteral("!"), -1, 3, field,
         {QStringLiteral("read this now!"), 14}},
        {"an end before the start collapses", QStringLiteral("x"), 9, 5, field, {QStringLiteral("read thisx now"), 10}},
        {"an empty field", QStringLiteral("https://a.com"), 0, 0, QString(), {QStringLiteral("https://a.com"), 13}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePaste(c.pasted, c.start, c.end, c.field), c.outcome) << c.name;
}

TEST(InlineLinks, ComposerLinkCommand)
{
    struct Case
    {
        const char* name;
        qsizetype start;
        qsizetype end;
        qsizetype base;
        QString label;
        QString url;
        PasteLinkOutcome outcome;
    };
    const QString field = QStringLiteral("see docs here");
    const Case cases[] = {
        {"the selection becomes the link", 4, 8, 4, QStringLiteral("docs"), QStringLiteral("https://x.y"),
         {QStringLiteral("see [docs](https://x.y) here"), 23}},
        {"a backwards selection too", 8, 4, 8, QStringLiteral("docs"), QStringLiteral("https://x.y"),
         {QStringLiteral("see [docs](https://x.y) here"), 23}},
        {"no label: the host", 3, 3, 3, QString(), QStringLiteral("https://www.x.y/a"),
         {QStringLiteral("see[www.x.y](https://www.x.y/a) docs here"), 31}},
        {"no label and no host: the whole address", 13, 13, 13, QString(), QStringLiteral("mailto:a@b.c"),
         {QStringLiteral("see docs here[mailto:a@b.c](mailto:a@b.c)"), 41}},
        {"brackets leave the label, parentheses are encoded", 0, 0, 0, QStringLiteral("[a]"),
         QStringLiteral("https://x.y/(1)"), {QStringLiteral("[a](https://x.y/%281%29)see docs here"), 24}},
        {"a negative base goes to the end", 2, 2, -1, QStringLiteral("l"), QStringLiteral("https://x.y"),
         {QStringLiteral("see docs here[l](https://x.y)"), 29}},
        {"a negative selection goes to the end", -1, -1, 2, QStringLiteral("l"), QStringLiteral("https://x.y"),
         {QStringLiteral("see docs here[l](https://x.y)"), 29}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insertComposerLink(field, c.start, c.end, c.base, c.label, c.url), c.outcome) << c.name;
}

} // namespace tolvik
