#include "providers/chat/composer/message_input_state.h"

namespace tolvik {

MentionedText MessageInputState::tokenizeMentionsIn(const QString& text) const
{
    const ComposerMentionPeople people = _deps.mentionPeople ? _deps.mentionPeople() : ComposerMentionPeople{};
    return tokenizeComposerMentions(text, people, _seatMentions);
}

} // namespace tolvik
