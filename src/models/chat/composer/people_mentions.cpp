#include "models/chat/composer/people_mentions.h"

#include "core/chat/mention_tokens.h"
#include "models/chat/composer/draft_seat_mentions.h"

#include <algorithm>

namespace tolvik {
namespace {

bool peopleMentionBoundary(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t');
}

void sortMentionsByStart(QList<MessageMention>& mentions)
{
    std::stable_sort(mentions.begin(), mentions.end(),
                     [](const MessageMention& a, const MessageMention& b) { return a.start() < b.start(); });
}

} // namespace

qsizetype skipMentionToken(const QString& text, qsizetype at)
{
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == QLatin1Char(']'))
            return i + 1;
    }
    return at + 1;
}

QList<MessageMention> parseMentionsFromContent(const QString& text, const QList<ChatParticipant>& participants)
{
    QList<MessageMention> mentions;
    for (const MentionToken& token : parseMentionTokens(text)) {
        if (token.kind == QLatin1String("user") || token.kind == QLatin1String("agent"))
            mentions.append(MessageMention(token.id, token.label, token.start, token.end));
    }

    QList<ChatParticipant> byLength;
    for (const ChatParticipant& p : participants) {
        if (!p.name.isEmpty())
            byLength.append(p);
    }
    // "Ann Lee" is tried before "Ann", which begins it.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const ChatParticipant& a, const ChatParticipant& b) { return a.name.size() > b.name.size(); });

    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (text.at(i) != QLatin1Char('@')) {
            ++i;
            continue;
        }
        if (i + 1 < size && text.at(i + 1) == QLatin1Char('[')) {
            i = skipMentionToken(text, i);
            continue;
        }
        const bool boundaryBefore = i == 0 || peopleMentionBoundary(text.at(i - 1));
        qsizetype next = i + 1;
        if (boundaryBefore) {
            const QStringView rest = QStringView(text).mid(i + 1);
            for (const ChatParticipant& p : std::as_const(byLength)) {
                if (!rest.startsWith(p.name))
                    continue;
                const qsizetype end = i + 1 + p.name.size();
                if (end < size && !peopleMentionBoundary(text.at(end)))
                    continue;
                mentions.append(MessageMention(p.id, p.name, i, end));
                next = end;
                break;
            }
        }
        i = next;
    }
    sortMentionsByStart(mentions);
    return mentions;
}

QList<MessageMention> withSharedAssistantLabel(const QList<MessageMention>& mentions,
                                               const std::optional<QString>& actorId, const QString& label)
{
    if (!actorId)
        return mentions;
    QList<MessageMention> out;
    out.reserve(mentions.size());
    for (const MessageMention& m : mentions)
        out.append(m.userId() == *actorId ? MessageMention(m.userId(), label, m.start(), m.end()) : m);
    return out;
}

MentionedText tokenizePeopleMentions(const QString& text, const QList<MessageMention>& mentions)
{
    if (mentions.isEmpty())
        return {text, mentions};
    QList<MessageMention> ordered = mentions;
    sortMentionsByStart(ordered);

    MentionedText out;
    qsizetype read = 0;
    for (const MessageMention& m : std::as_const(ordered)) {
        if (m.start() < read || m.start() < 0 || m.end() > text.size() || m.end() < m.start())
            continue;
        out.text += QStringView(text).mid(read, m.start() - read);
        const qsizetype pieceStart = out.text.size();
        if (m.userId() == QStringView(kReservedAssistantMentionId)
            || QStringView(text).mid(m.start()).startsWith(QLatin1String("@[")))
            out.text += QStringView(text).mid(m.start(), m.end() - m.start());
        else
            out.text += buildMentionToken(QStringLiteral("user"), m.userId(), m.username());
        out.mentions.append(MessageMention(m.userId(), m.username(), pieceStart, out.text.size()));
        read = m.end();
    }
    out.text += QStringView(text).mid(read);
    return out;
}

MentionedText tokenizeComposerMentions(const QString& text, const ComposerMentionPeople& people,
                                       const QList<ChatParticipant>& seatMentions)
{
    QList<ChatParticipant> named = people.participants;
    if (people.ownAssistant) {
        const QString& ownId = people.ownAssistant->id;
        // Its own name is recognised beside the name the room gives it.
        if (std::any_of(named.cbegin(), named.cend(), [&ownId](const ChatParticipant& p) { return p.id == ownId; }))
            named.append(*people.ownAssistant);
    }
    named += retainedSeatMentions(seatMentions, text);

    QList<MessageMention> mentions = parseMentionsFromContent(text, named);
    // An empty label would write a token nobody can read back.
    if (people.ownAssistant && !people.sharedAssistantName.isEmpty())
        mentions = withSharedAssistantLabel(mentions, people.ownAssistant->id, people.sharedAssistantName);
    return tokenizePeopleMentions(text, mentions);
}

} // namespace tolvik
