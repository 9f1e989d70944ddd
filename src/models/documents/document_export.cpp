#include "models/documents/document_export.h"

#include <QStringView>

namespace tolvik {

namespace {

void appendEscaped(QString& out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
}

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

void appendTagged(QString& out, QLatin1String open, QStringView text, QLatin1String close)
{
    out += open;
    appendEscaped(out, text);
    out += close;
}

QString page(const QString& title, const QString& markdown, QLatin1String style)
{
    QString out;
    out.reserve(markdown.size() + markdown.size() / 4 + 512);
    out += QLatin1String("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>");
    appendEscaped(out, title);
    out += QLatin1String("</title>\n");
    out += style;
    out += QLatin1String("\n</head><body>\n<h1>");
    appendEscaped(out, title);
    out += QLatin1String("</h1>\n");
    out += markdownToBasicHtml(markdown);
    out += QLatin1String("\n</body></html>");
    return out;
}

} // namespace

QString escapeExportHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

QString markdownToBasicHtml(const QString& markdown)
{
    QString out;
    out.reserve(markdown.size() + markdown.size() / 4);
    const QStringView all(markdown);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        const QStringView line = all.mid(start, (end < 0 ? all.size() : end) - start);
        if (start > 0)
            out += QLatin1Char('\n');
        if (line.startsWith(QLatin1String("### ")))
            appendTagged(out, QLatin1String("<h3>"), line.mid(4), QLatin1String("</h3>"));
        else if (line.startsWith(QLatin1String("## ")))
            appendTagged(out, QLatin1String("<h2>"), line.mid(3), QLatin1String("</h2>"));
        else if (line.startsWith(QLatin1String("# ")))
            appendTagged(out, QLatin1String("<h1>"), line.mid(2), QLatin1String("</h1>"));
        else if (!isBlank(line))
            appendTagged(out, QLatin1String("<p>"), line, QLatin1String("</p>"));
        if (end < 0)
            break;
        start = end + 1;
    }
    return out;
}

QString documentHtmlPage(const QString& title, const QString& markdown)
{
    return page(title, markdown,
                QLatin1String("<style>body{font-family:system-ui;max-width:720px;margin:40px auto;padding:0 20px;"
                              "line-height:1.6}</style>"));
}

QString documentPrintPage(const QString& title, const QString& markdown)
{
    return page(title, markdown,
                QLatin1String("<style>\n"
                              "body{font-family:system-ui,-apple-system,sans-serif;max-width:720px;margin:40px auto;"
                              "padding:0 20px;line-height:1.7;color:#222}\n"
                              "h1{font-size:28px;margin-top:32px} h2{font-size:22px;margin-top:24px} "
                              "h3{font-size:18px;margin-top:20px}\n"
                              "code{background:#f5f5f5;padding:2px 5px;border-radius:3px;font-size:14px}\n"
                              "pre{background:#f5f5f5;padding:16px;border-radius:6px;overflow-x:auto}\n"
                              "@media print{body{margin:0;padding:0}}\n"
                              "</style>"));
}

} // namespace tolvik
