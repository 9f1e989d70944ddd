#pragma once

#include "models/chat/composer/people_mentions.h"
#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tolvik {

class ComposerSteps;
class MessageInputState;

// The composer's "@" mentions (message_input_tokens.cpp): the seat mentions
// picked for the text, which of them the text still names, and the tokens
// people named with "@" become at send.
class ComposerTextMentions final
{
public:
    ComposerTextMentions(MessageInputState& state, ComposerSteps& steps);
    ComposerTextMentions(const ComposerTextMentions&) = delete;
    ComposerTextMentions& operator=(const ComposerTextMentions&) = delete;

    void addSeatMention(const ChatParticipant& person);
    const QList<ChatParticipant>& seatMentions() const { return _seatMentions; }
    // People named with "@" become tokens; called on each text and caption at send.
    MentionedText tokenizeMentionsIn(const QString& text) const;

    // The steps the state and its other parts take.
    // The seat mentions the text still names; losing the last clears the room's audience pick.
    void onTagsMaybeChanged();
    void clearSeatMentions() { _seatMentions.clear(); }
    // A stored draft's seat mentions, after those held.
    void appendSeatMentions(const QList<ChatParticipant>& people) { _seatMentions.append(people); }
    // A room's load: which of them the text names starts over, with no audience pick cleared.
    void resetNamedForRoom() { _seatMentionIds.clear(); }

private:

    MessageInputState& _s;
    ComposerSteps& _steps;
    QList<ChatParticipant> _seatMentions;
    QSet<QString> _seatMentionIds;
};

} // namespace tolvik
