#include "core/chat/mention_tokens.h"

namespace tolvik {
namespace {

const QRegularExpression& mentionTokenRegex()
{
    static const QRegularExpression regex(QStringLiteral(
        R"(@\[(user|task|doc|document|agent|subtask|paragraph|para|group|everyone|here|tracker):((?:[^:\]\\]|\\.)+):((?:[^\]\\]|\\.)+)\])"));
    return regex;
}

// A token cut short at the very end of the text, with an optional dangling
// backslash and one optional ellipsis.
const QRegularExpression& cutMentionTokenRegex()
{
    static const QRegularExpression regex(QStringLiteral(
        R"(@\[(?:user|task|doc|document|agent|subtask|paragraph|para|group|everyone|here|tracker):(?:[^\]\\:]|\\.)*?(?::((?:[^\]\\]|\\.)*?))?\\?(\x{2026}?)\z)"));
    return regex;
}

const QRegularExpression& everyoneMentionRegex()
{
    static const QRegularExpression regex(
        QStringLiteral(R"((?<![\w@])@(?:everyone|all|channel)\b|@\[everyone:[^:\]]*:[^\]]*\])"),
        QRegularExpression::CaseInsensitiveOption);
    return regex;
}

} // namespace

QString broadcastMentionName(BroadcastMention mention)
{
    return mention == BroadcastMention::here ? QStringLiteral("here") : QStringLiteral("everyone");
}

QString escapeMentionField(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    out.replace(QLatin1Char(']'), QStringLiteral("\\]"));
    return out;
}

QString unescapeMentionField(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\\]"), QStringLiteral("]"));
    out.replace(QStringLiteral("\\:"), QStringLiteral(":"));
    out.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return out;
}

QString buildMentionToken(const QString& kind, const QString& id, const QString& label)
{
    return QStringLiteral("@[") + kind + QLatin1Char(':') + escapeMentionField(id) + QLatin1Char(':')
        + escapeMentionField(label) + QLatin1Char(']');
}

QString groupMentionToken(const QString& teamId, const QString& name)
{
    return buildMentionToken(QStringLiteral("group"), teamId, name);
}

QList<MentionToken> parseMentionTokens(const QString& text)
{
    QList<MentionToken> tokens;
    auto matches = mentionTokenRegex().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        tokens.append(MentionToken{match.captured(1), unescapeMentionField(match.captured(2)),
                                   unescapeMentionField(match.captured(3)), match.capturedStart(0),
                                   match.capturedEnd(0)});
    }
    return tokens;
}

QString cleanMentionTokens(const QString& text)
{
    QString out;
    qsizetype last = 0;
    auto matches = mentionTokenRegex().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += QLatin1Char('@') + unescapeMentionField(match.captured(3));
        last = match.capturedEnd(0);
    }
    out += QStringView(text).mid(last);

    const QRegularExpressionMatch cut = cutMentionTokenRegex().match(out);
    if (!cut.hasMatch())
        return out;
    QString replacement;
    const QString partialLabel = cut.captured(1);
    if (!partialLabel.isEmpty())
        replacement = QLatin1Char('@') + unescapeMentionField(partialLabel);
    replacement += cut.captured(2);
    return out.left(cut.capturedStart(0)) + replacement;
}

QStringList teamIdsIn(const QString& text)
{
    QStringList ids;
    auto matches = groupMentionTokenRegex().globalMatch(text);
    while (matches.hasNext()) {
        const QString id = matches.next().captured(1);
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

bool mentionsEveryone(const QString& text)
{
    return everyoneMentionRegex().match(text).hasMatch();
}

std::optional<QString> mentionQueryAt(const QString& text, qsizetype cursor)
{
    if (cursor < 0 || cursor > text.size())
        return std::nullopt;
    // The last piece after a run of white space.
    qsizetype start = cursor;
    while (start > 0 && !text.at(start - 1).isSpace())
        --start;
    const QStringView piece = QStringView(text).mid(start, cursor - start);
    if (!piece.startsWith(u'@') || piece.startsWith(u"@@") || piece.startsWith(u"@["))
        return std::nullopt;
    return piece.mid(1).toString();
}

std::optional<QString> spacedMentionQueryAt(const QString& text, qsizetype cursor)
{
    if (cursor < 0 || cursor > text.size())
        return std::nullopt;
    qsizetype at = cursor - 1;
    int spaces = 0;
    while (at >= 0 && text.at(at) != u'@') {
        const QChar c = text.at(at);
        // One line, single spaces between words, no token closing before the cursor.
        if (c == u']' || (c.isSpace() && c != u' '))
            return std::nullopt;
        if (c == u' ') {
            if (at > 0 && text.at(at - 1) == u' ')
                return std::nullopt;
            if (++spaces >= kSpacedMentionWords)
                return std::nullopt;
        }
        --at;
    }
    if (at < 0 || spaces == 0)
        return std::nullopt;
    if (at > 0 && !text.at(at - 1).isSpace())
        return std::nullopt;
    const QStringView piece = QStringView(text).mid(at, cursor - at);
    if (piece.startsWith(u"@@") || piece.startsWith(u"@[") || piece.size() < 2 || piece.at(1) == u' ')
        return std::nullopt;
    return piece.mid(1).toString();
}

bool mentionLabelMatches(const QString& label, const QString& query)
{
    return label.contains(query, Qt::CaseInsensitive);
}

std::optional<MentionReplacement> replaceMentionQuery(const QString& text, qsizetype cursor, const QString& token)
{
    if (cursor < 0 || cursor > text.size())
        return std::nullopt;
    qsizetype at = cursor - 1;
    while (at >= 0 && text.at(at) != u'@')
        --at;
    if (at < 0)
        return std::nullopt;
    while (at > 0 && text.at(at - 1) == u'@')
        --at;
    const QString inserted = token + QLatin1Char(' ');
    return MentionReplacement{text.left(at) + inserted + text.mid(cursor), at + inserted.size()};
}

MentionPayloads mentionPayloadsFor(const QString& text)
{
    MentionPayloads payloads;
    for (const MentionToken& token : parseMentionTokens(text)) {
        if (token.kind == QLatin1String("user") || token.kind == QLatin1String("agent")) {
            payloads.personMentions.push_back(
                Json{{"user_id", token.id}, {"username", token.label}, {"start", token.start}, {"end", token.end}});
        } else if (token.kind == QLatin1String("task") || token.kind == QLatin1String("doc")
                   || token.kind == QLatin1String("document")) {
            const QString type = token.kind == QLatin1String("document") ? QStringLiteral("doc") : token.kind;
            payloads.entityMentions.push_back(Json{
                {"entity_id", token.id}, {"type", type}, {"title", token.label}, {"start", token.start}, {"end", token.end}});
        }
    }
    return payloads;
}

const QRegularExpression& broadcastMentionTokenRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(@\[(everyone|here):[^:\]]*:[^\]]*\])"),
                                          QRegularExpression::CaseInsensitiveOption);
    return regex;
}

const QRegularExpression& groupMentionTokenRegex()
{
    static const QRegularExpression regex(QStringLiteral(R"(@\[group:([^:\]]+):([^\]]+)\])"));
    return regex;
}

} // namespace tolvik
