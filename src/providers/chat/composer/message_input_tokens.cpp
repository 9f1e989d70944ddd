// The composer's "@" mentions: the seat mentions picked for the text, and the
// tokens people named with "@" become at send.
#include "providers/chat/composer/composer_text_mentions.h"

#include "providers/chat/composer/message_input_state.h"

#include "models/chat/composer/draft_seat_mentions.h"

namespace tolvik {

ComposerTextMentions::ComposerTextMentions(MessageInputState& state, ComposerSteps& steps)
    : _s(state), _steps(steps)
{
}

MentionedText ComposerTextMentions::tokenizeMentionsIn(const QString& text) const
{
    const ComposerMentionPeople people =
        _steps.deps().mentionPeople ? _steps.deps().mentionPeople() : ComposerMentionPeople{};
    return tokenizeComposerMentions(text, people, _seatMentions);
}

void ComposerTextMentions::onTagsMaybeChanged()
{
    QSet<QString> ids;
    for (const ChatParticipant& person : retainedSeatMentions(_seatMentions, _s.text()))
        ids.insert(person.id);
    if (ids == _seatMentionIds)
        return;
    const bool lostAll = !_seatMentionIds.isEmpty() && ids.isEmpty();
    _seatMentionIds = std::move(ids);
    if (lostAll && _s.currentChatId() && _steps.deps().clearAudiencePick)
        _steps.deps().clearAudiencePick(*_s.currentChatId());
    Q_EMIT _s.changed();
}

void ComposerTextMentions::addSeatMention(const ChatParticipant& person)
{
    // One entry per person, the latest choice last.
    _seatMentions.removeIf([&person](const ChatParticipant& p) { return p.id == person.id; });
    _seatMentions.append(person);
}

} // namespace tolvik
