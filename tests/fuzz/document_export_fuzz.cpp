// Stored document bodies (editor JSON or Markdown, as the backend keeps them) through the
// export: the Markdown the page exports, its HTML body and both pages. Only the exporter's own
// tags appear; every other '<', '>', '&' and quote of the text arrives escaped.
#include "support/fuzz_support.h"

#include "models/documents/document.h"
#include "models/documents/document_export.h"
#include "models/documents/document_page_text.h"

#include <QStringList>

namespace {

// The tags markdownToBasicHtml writes; nothing else may open with '<' in a body.
bool documentExportOwnTagAt(const QString& html, qsizetype at)
{
    static const QStringList tags{QStringLiteral("<h1>"), QStringLiteral("</h1>"), QStringLiteral("<h2>"),
                                  QStringLiteral("</h2>"), QStringLiteral("<h3>"), QStringLiteral("</h3>"),
                                  QStringLiteral("<p>"),  QStringLiteral("</p>")};
    for (const QString& tag : tags) {
        if (QStringView(html).mid(at).startsWith(tag))
            return true;
    }
    return false;
}

void documentExportCheckBody(const QString& html, const QString& markdown)
{
    for (qsizetype at = 0; at < html.size(); ++at) {
        const QChar c = html[at];
        if (c == QLatin1Char('<') && !documentExportOwnTagAt(html, at))
            tolvik::fuzz::fail("a tag the exporter did not write", markdown);
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            tolvik::fuzz::fail("a bare quote in the body", markdown);
        if (c == QLatin1Char('&')) {
            const QStringView rest = QStringView(html).mid(at);
            if (!rest.startsWith(u"&amp;") && !rest.startsWith(u"&lt;") && !rest.startsWith(u"&gt;")
                && !rest.startsWith(u"&quot;") && !rest.startsWith(u"&#39;"))
                tolvik::fuzz::fail("a bare ampersand in the body", markdown);
        }
    }
}

void documentExportCheckPage(const QString& pageHtml, const QString& title, const QString& body)
{
    const QString escapedTitle = tolvik::escapeExportHtml(title);
    const QString head = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + escapedTitle
        + QStringLiteral("</title>\n");
    const QString tail = QStringLiteral("\n</head><body>\n<h1>") + escapedTitle + QStringLiteral("</h1>\n") + body
        + QStringLiteral("\n</body></html>");
    if (!pageHtml.startsWith(head) || !pageHtml.endsWith(tail))
        tolvik::fuzz::fail("a page that is more than its frame, title and body", title);
    // What lies between is the exporter's own style sheet: no text of the document.
    const QStringView style = QStringView(pageHtml).mid(head.size(), pageHtml.size() - head.size() - tail.size());
    if (!style.startsWith(u"<style>") || !style.endsWith(u"</style>") || style.mid(7).indexOf(u'<') != style.size() - 15)
        tolvik::fuzz::fail("the page's style holds more than its sheet", title);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte cuts the title from the stored body.
    const QString text = tolvik::fuzz::text(data + 1, size - 1);
    const qsizetype cut = qsizetype(data[0]) % (text.size() + 1);
    tolvik::Document document;
    document.title = text.left(cut);
    document.content = text.mid(cut);
    const QString markdown = tolvik::editorMarkdownOf(document);
    const QString body = tolvik::markdownToBasicHtml(markdown);
    documentExportCheckBody(body, markdown);
    documentExportCheckPage(tolvik::documentHtmlPage(document.title, markdown), document.title, body);
    documentExportCheckPage(tolvik::documentPrintPage(document.title, markdown), document.title, body);
    if (tolvik::escapeExportHtml(document.title).contains(QLatin1Char('<')))
        tolvik::fuzz::fail("an unescaped title", document.title);
    return 0;
}
