#pragma once

#include "models/chat/composer/people_mentions.h"
#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tolvik {

class MessageInputState;

// The composer's "@" mentions (message_input_tokens.cpp): the seat mentions
// picked for the text, which of them the text still names, and the tokens
// people named with "@" become at send.
class ComposerTextMentions final
{
public:
    explicit ComposerTextMentions(MessageInputState& state);
    ComposerTextMentions(const ComposerTextMentions&) = delete;
    ComposerTextMentions& operator=(const ComposerTextMentions&) = delete;

    void addSeatMention(const ChatParticipant& person);
    const QList<ChatParticipant>& seatMentions() const { return _seatMentions; }
    // People named with "@" become tokens; called on each text and caption at send.
    MentionedText tokenizeMentionsIn(const QString& text) const;

private:
    friend class MessageInputState;
    friend class ComposerUploads;
    friend class ComposerDrafts;
    friend class ComposerSends;
    friend class ComposerVoice;

    // The seat mentions the text still names; losing the last clears the room's audience pick.
    void onTagsMaybeChanged();

    MessageInputState& _s;
    QList<ChatParticipant> _seatMentions;
    QSet<QString> _seatMentionIds;
};

} // namespace tolvik
