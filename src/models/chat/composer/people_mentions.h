#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/composer/message_attachments.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// People named in a message: found in the text as typed ("@" + a member's
// name) or as "user"/"agent" tokens, and written as tokens at send. Offsets
// are UTF-16 code units, end exclusive. Pure.

// The mention of this id keeps the characters typed; it gets no token.
inline constexpr char16_t kReservedAssistantMentionId[] = u"ai-assistant";

// A text with the people it mentions, ordered by start.
struct MentionedText
{
    QString text;
    QList<MessageMention> mentions;
};

// `at` is an "@" followed by "[": the index just after the "]" that closes
// the run (a "\" skips the next character), or at + 1 when none does.
qsizetype skipMentionToken(const QString& text, qsizetype at);

// The "user" and "agent" tokens of the text, and every "@" + name of a
// participant standing between name boundaries (start, end, space, line feed,
// tab); a longer name wins over one it begins. Nothing inside a "@[" run is
// matched. Participants with an empty name never match.
QList<MessageMention> parseMentionsFromContent(const QString& text, const QList<ChatParticipant>& participants);

// Every mention of `actorId` renamed to `label`; no id: the list as given.
QList<MessageMention> withSharedAssistantLabel(const QList<MessageMention>& mentions,
                                               const std::optional<QString>& actorId, const QString& label);

// Rewrites each mention's span as "@[user:id:name]" (escaped), except spans
// that already are a token and the reserved assistant id, which stay as
// typed; the returned mentions point into the new text. Mentions that start
// before an earlier one ends, or lie outside the text, are dropped.
MentionedText tokenizePeopleMentions(const QString& text, const QList<MessageMention>& mentions);

// Who the composer can name at send.
struct ComposerMentionPeople
{
    // The open room's members, each under the cached user's display name when there is one.
    QList<ChatParticipant> participants;
    std::optional<ChatParticipant> ownAssistant;
    // What other people see the own assistant called.
    QString sharedAssistantName;
};

// The composer's text at send: the room's members (and the own assistant
// under both its names when it is a member), the picked people whose
// "@" + name still stands in the text, then the tokens; the own assistant's
// mentions carry its shared name.
MentionedText tokenizeComposerMentions(const QString& text, const ComposerMentionPeople& people,
                                       const QList<ChatParticipant>& seatMentions);

} // namespace tolvik
