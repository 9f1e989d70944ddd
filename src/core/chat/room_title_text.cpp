#include "core/chat/room_title_text.h"

#include "core/chat/mention_tokens.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

QString roomTitleMarkdownToPreview(QString text)
{
    static const QRegularExpression inlineCode(QStringLiteral(R"((`+)([^`\n][^\n]*?)\1(?!`))"));
    static const QRegularExpression quote(QStringLiteral(R"(^[ \t]*(?:>[ \t]?)+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression heading(QStringLiteral(R"(^[ \t]{0,3}#{1,6}[ \t]+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression listMarker(QStringLiteral(R"(^[ \t]*(?:[-*+]|\d+[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression link(QStringLiteral(R"(!?\[([^\]]*)\]\((?:[^()]|\([^()]*\))*\))"));
    static const QRegularExpression emphasis(QStringLiteral(R"((^|[^\w*_~])(\*\*|__|~~|\*|_)(?=\S)([^\n]*?\S)\2(?![\w*_~]))"));
    static const QRegularExpression stray(QStringLiteral(R"((?<!\w)(?:\*\*|__|~~)|(?:\*\*|__|~~)(?!\w)|`+)"));
    static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"));
    text.replace(inlineCode, QStringLiteral("\\2"));
    text.remove(quote);
    text.remove(heading);
    text.remove(listMarker);
    text.replace(link, QStringLiteral("\\1"));
    for (int pass = 0; pass < 2; ++pass)
        text.replace(emphasis, QStringLiteral("\\1\\3"));
    text.remove(stray);
    return text.replace(whitespace, QStringLiteral(" ")).trimmed();
}

} // namespace

QString roomTitleText(const std::optional<QString>& title, const QString& fallback)
{
    static const QRegularExpression autolink(QStringLiteral(R"(<\s*(https?://[^\s<>]+)\s*>)"));
    static const QRegularExpression htmlTag(QStringLiteral("<[^>]*>"));
    QString cleaned = cleanMentionTokens(title.value_or(QString()));
    cleaned.replace(autolink, QStringLiteral("\\1"));
    QString reduced = cleaned;
    reduced.replace(htmlTag, QStringLiteral(" "));
    reduced.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    reduced = roomTitleMarkdownToPreview(reduced);
    const QString preview = reduced.isEmpty() ? cleaned.trimmed() : reduced;
    return preview.isEmpty() ? fallback : preview;
}

} // namespace tolvik
