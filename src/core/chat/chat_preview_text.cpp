#include "core/chat/chat_preview_text.h"

#include "core/chat/mention_tokens.h"
#include "core/chat/url_brackets.h"
#include "core/text/link_recognition.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tolvik {
namespace {

const QChar kPreviewSlotOpen(0xE000);
const QChar kPreviewSlotClose(0xE001);

// Web addresses are parked in private-use slots while emphasis is stripped,
// so "_" and "*" inside them are never taken for marks.
QString previewStripEmphasis(const QString& text)
{
    static const QRegularExpression emphasis(
        QStringLiteral(R"((^|[^\w*_~])(\*\*|__|~~|\*|_)(?=\S)([^\n]*?\S)\2(?![\w*_~]))"));
    static const QRegularExpression strayMarker(QStringLiteral(R"((?<!\w)(?:\*\*|__|~~)|(?:\*\*|__|~~)(?!\w)|`+)"));
    static const QRegularExpression urlSlot(QStringLiteral("\\x{E000}(\\d+)\\x{E001}"));

    QStringList addresses;
    QString out;
    qsizetype from = 0;
    for (const UrlSpan& span : extractUrlSpans(text)) {
        out += QStringView(text).mid(from, span.start - from);
        out += kPreviewSlotOpen + QString::number(addresses.size()) + kPreviewSlotClose;
        addresses.append(span.url);
        from = span.end;
    }
    out += QStringView(text).mid(from);

    // The second pass takes the marks that were nested inside the first.
    for (int pass = 0; pass < 2; ++pass)
        out.replace(emphasis, QStringLiteral("\\1\\3"));
    out.remove(strayMarker);

    QString filled;
    qsizetype at = 0;
    auto it = urlSlot.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const qsizetype index = m.captured(1).toLongLong(&ok);
        filled += QStringView(out).mid(at, m.capturedStart(0) - at);
        filled += ok && index >= 0 && index < addresses.size() ? addresses.at(index) : m.captured(0);
        at = m.capturedEnd(0);
    }
    filled += QStringView(out).mid(at);
    return filled;
}

} // namespace

QString markdownToPreview(const QString& text)
{
    static const QRegularExpression fencedBlock(
        QStringLiteral(R"(^[ \t]*```[^`\n]*\n([\s\S]*?)(?:^[ \t]*```[^\n]*$|(?![\s\S])))"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression inlineCode(QStringLiteral(R"((`+)([^`\n][^\n]*?)\1(?!`))"));
    static const QRegularExpression lineMarkers[] = {
        QRegularExpression(QStringLiteral(R"(^[ \t]*(?:>[ \t]?)+)"), QRegularExpression::MultilineOption),
        QRegularExpression(QStringLiteral(R"(^[ \t]*(?:[-*_][ \t]*){3,}$)"), QRegularExpression::MultilineOption),
        QRegularExpression(QStringLiteral(R"(^[ \t]{0,3}#{1,6}[ \t]+)"), QRegularExpression::MultilineOption),
        QRegularExpression(QStringLiteral(R"(^[ \t]*(?:[-*+]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)"),
                           QRegularExpression::MultilineOption),
    };
    static const QRegularExpression link(QStringLiteral(R"(!?\[([^\]]*)\]\((?:[^()]|\([^()]*\))*\))"));
    static const QRegularExpression whitespaceRun(QStringLiteral(R"(\s+)"));

    QString out = text;
    out.replace(fencedBlock, QStringLiteral("\\1"));
    out.replace(inlineCode, QStringLiteral("\\2"));
    for (const QRegularExpression& marker : lineMarkers)
        out.remove(marker);
    out.replace(link, QStringLiteral("\\1"));
    out = previewStripEmphasis(out);
    return out.replace(whitespaceRun, QStringLiteral(" ")).trimmed();
}

namespace {

// Letters, digits, single spaces between words and ", ? '": nothing any step below takes (no
// token, tag, entity, mark, list number, address or extra space), so the preview is the text.
// Most titles and names are this.
bool previewIsPlain(const QString& text)
{
    if (text.isEmpty() || text.front() == u' ' || text.back() == u' ')
        return false;
    QChar before;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                           || u == u',' || u == u'?' || u == u'\'' || (u == u' ' && before != u' ');
        if (!plain)
            return false;
        before = c;
    }
    return true;
}

} // namespace

QString chatPreviewText(const QString& text)
{
    static const QRegularExpression htmlTag(QStringLiteral("<[^>]*>"));
    // A preview is one line: its head is all it can show, and a line of megabytes lays out as nothing.
    constexpr qsizetype kPreviewHeadChars = 2000;
    if (text.size() <= kPreviewHeadChars && previewIsPlain(text))
        return text;
    qsizetype head = std::min(text.size(), kPreviewHeadChars);
    if (head < text.size() && head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    const QString cleaned = stripUrlBrackets(cleanMentionTokens(head < text.size() ? text.left(head) : text));
    QString reduced = cleaned;
    reduced.replace(htmlTag, QStringLiteral(" "));
    reduced.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    reduced = markdownToPreview(reduced);
    // A text that is nothing but tags still shows something.
    return reduced.isEmpty() ? cleaned.trimmed() : reduced;
}

} // namespace tolvik
