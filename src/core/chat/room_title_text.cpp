#include "core/chat/room_title_text.h"

#include <QRegularExpression>

namespace tolvik {

namespace {

QString roomTitleUnescape(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == QLatin1Char('\\') && i + 1 < field.size())
            ++i;
        out.append(field.at(i));
    }
    return out;
}

// "@[kind:id:label]" with backslash escapes inside id and label.
QString roomTitleCleanMentions(const QString& text)
{
    static const QRegularExpression token(
        QStringLiteral(R"(@\[[a-z_]+:(?:[^\]\\:]|\\.)*:((?:[^\]\\]|\\.)*)\])"));
    QString out;
    qsizetype last = 0;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out.append(text.mid(last, match.capturedStart() - last));
        out.append(QLatin1Char('@') + roomTitleUnescape(match.captured(1)));
        last = match.capturedEnd();
    }
    out.append(text.mid(last));
    return out;
}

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
    QString cleaned = roomTitleCleanMentions(title.value_or(QString()));
    cleaned.replace(autolink, QStringLiteral("\\1"));
    QString reduced = cleaned;
    reduced.replace(htmlTag, QStringLiteral(" "));
    reduced.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    reduced = roomTitleMarkdownToPreview(reduced);
    const QString preview = reduced.isEmpty() ? cleaned.trimmed() : reduced;
    return preview.isEmpty() ? fallback : preview;
}

} // namespace tolvik
