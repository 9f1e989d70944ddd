#include "models/documents/document_export.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DocumentExportTest, LinesBecomeHeadingsParagraphsOrEmptyLines)
{
    const struct
    {
        const char* markdown;
        const char* html;
    } cases[] = {
        {"# One", "<h1>One</h1>"},
        {"## Two", "<h2>Two</h2>"},
        {"### Three", "<h3>Three</h3>"},
        {"#### x", "<p>#### x</p>"},
        {"#x", "<p>#x</p>"},
        {"   ", ""},
        {"  *kept*  [a](b)", "<p>  *kept*  [a](b)</p>"},
        {"a\n\nb", "<p>a</p>\n\n<p>b</p>"},
        {"<b>&'\"", "<p>&lt;b&gt;&amp;&#39;&quot;</p>"},
        {"# <i>x</i>", "<h1>&lt;i&gt;x&lt;/i&gt;</h1>"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markdownToBasicHtml(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.html)) << c.markdown;
}

TEST(DocumentExportTest, ThePagesEscapeTheTitleAndCarryTheirStyles)
{
    EXPECT_EQ(documentHtmlPage(QStringLiteral("A <b> & \"B\""), QStringLiteral("# H\ntext")),
              QStringLiteral("<!DOCTYPE html>\n"
                             "<html><head><meta charset=\"utf-8\"><title>A &lt;b&gt; &amp; &quot;B&quot;</title>\n"
                             "<style>body{font-family:system-ui;max-width:720px;margin:40px auto;padding:0 20px;"
                             "line-height:1.6}</style>\n"
                             "</head><body>\n"
                             "<h1>A &lt;b&gt; &amp; &quot;B&quot;</h1>\n"
                             "<h1>H</h1>\n<p>text</p>\n"
                             "</body></html>"));
    const QString print = documentPrintPage(QStringLiteral("<script>x</script>"), QStringLiteral("line"));
    EXPECT_TRUE(print.startsWith(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>&lt;script&gt;")));
    EXPECT_TRUE(print.contains(QStringLiteral("\n<style>\nbody{font-family:system-ui,-apple-system,sans-serif;")));
    EXPECT_TRUE(print.contains(QStringLiteral("\n@media print{body{margin:0;padding:0}}\n</style>\n</head><body>\n")));
    EXPECT_FALSE(print.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(print.endsWith(QStringLiteral("<p>line</p>\n</body></html>")));
}

} // namespace
} // namespace tolvik
