#include "core/text/inline_links.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tolvik {
namespace {

const QRegularExpression& inlineLinkPattern()
{
    static const QRegularExpression re(QStringLiteral("\\[([^\\[\\]]*)\\]\\(([^()\\s]+)\\)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool inlineLinksHasWhiteSpace(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

QUrl inlineLinksParse(const QString& text)
{
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

} // namespace

bool isHttpUrl(const QString& text)
{
    const QUrl url = inlineLinksParse(text);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool isSafeUrl(const QString& text)
{
    const QUrl url = inlineLinksParse(text);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

std::vector<InlineLink> parseInlineLinks(const QString& text)
{
    std::vector<InlineLink> links;
    auto it = inlineLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        links.push_back({m.captured(1), m.captured(2), m.capturedStart(0), m.capturedEnd(0)});
    }
    return links;
}

QString flattenMarkdownLinks(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (const InlineLink& link : parseInlineLinks(text)) {
        out += QStringView(text).mid(done, link.start - done);
        out += link.label.isEmpty() ? link.url : link.label;
        done = link.end;
    }
    out += QStringView(text).mid(done);
    return out;
}

QString buildLinkMarkdown(const QString& label, const QString& url)
{
    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = label;
    cleaned.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    cleaned.replace(whiteSpaceRun, QStringLiteral(" "));
    return QLatin1Char('[') + cleaned.trimmed() + QLatin1String("](") + encodeLinkUrl(url) + QLatin1Char(')');
}

QString encodeLinkUrl(const QString& url)
{
    QString encoded = url;
    encoded.replace(QLatin1Char('('), QLatin1String("%28")).replace(QLatin1Char(')'), QLatin1String("%29"));
    return encoded;
}

QString domainFromUrl(const QString& url)
{
    const QUrl parsed = inlineLinksParse(url);
    if (parsed.isValid() && !parsed.host().isEmpty())
        return parsed.host();
    return url.trimmed();
}

PasteLinkOutcome resolvePaste(const QString& pasted, qsizetype selectionStart, qsizetype selectionEnd,
                              const QString& fieldText)
{
    const qsizetype length = fieldText.size();
    const qsizetype start = (selectionStart < 0 || selectionStart > length) ? length : selectionStart;
    const qsizetype end = (selectionEnd < start || selectionEnd > length) ? start : selectionEnd;

    QString insert = pasted;
    const QString address = pasted.trimmed();
    if (end > start && !address.isEmpty() && !inlineLinksHasWhiteSpace(address) && isSafeUrl(address))
        insert = buildLinkMarkdown(fieldText.mid(start, end - start), address);

    QString text = fieldText;
    text.replace(start, end - start, insert);
    return {text, start + insert.size()};
}

PasteLinkOutcome insertComposerLink(const QString& fieldText, qsizetype selectionStart, qsizetype selectionEnd,
                                    qsizetype baseOffset, const QString& label, const QString& url)
{
    const QString link = buildLinkMarkdown(label.isEmpty() ? domainFromUrl(url) : label, url);
    const qsizetype length = fieldText.size();
    qsizetype from = length;
    qsizetype to = length;
    if (selectionStart >= 0 && selectionEnd >= 0 && selectionStart != selectionEnd) {
        from = std::clamp<qsizetype>(std::min(selectionStart, selectionEnd), 0, length);
        to = std::clamp<qsizetype>(std::max(selectionStart, selectionEnd), 0, length);
    } else if (selectionStart >= 0 && selectionEnd >= 0 && baseOffset >= 0) {
        from = to = std::min(baseOffset, length);
    }
    QString text = fieldText;
    text.replace(from, to - from, link);
    return {text, from + link.size()};
}

} // namespace tolvik
