#pragma once

#include <QString>

namespace tolvik {

// A document's text as the files it is exported to: the Markdown as it is, a small HTML page
// and a print page the browser makes a PDF from. Every piece of document text in a page, the
// title included, is escaped, so it always shows as written.

// "&", "<", ">", the double quote and the apostrophe as entities, in that order.
QString escapeExportHtml(const QString& text);
// Line by line: "### ", "## " and "# " headings, any other line with text a paragraph kept as
// written, a blank line empty. Nothing else of Markdown is converted.
QString markdownToBasicHtml(const QString& markdown);
// The page "<title>.html" holds.
QString documentHtmlPage(const QString& title, const QString& markdown);
// The page "<title>_print.html" holds: the HTML page with print styles.
QString documentPrintPage(const QString& title, const QString& markdown);

} // namespace tolvik
