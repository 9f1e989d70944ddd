#pragma once

#include "models/calls/transcript_speakers.h"
#include "models/chat/messages/chat_message.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct CallFacts;
class StateContainer;

// The rules the meeting room's notepad, transcript and frame share over a call message. Each
// reads the state as it is; the surfaces read again when what they listen to changes.

// The newest copy of the message: the one with its id in its room's cached messages, else it as given.
ChatMessage freshCallRow(StateContainer& state, const ChatMessage& message);
// Whether this viewer follows the call's transcript: a session key, and not a guest of the room.
bool followsLiveTranscript(StateContainer& state, const ChatMessage& message);
// The call's transcript document, else its live transcript's document.
std::optional<QString> transcriptDocumentOf(StateContainer& state, const CallFacts& facts);
// Whether the transcript is offered: followed, and a document or live captions.
bool offersCallTranscript(StateContainer& state, const ChatMessage& message,
                          const std::optional<QString>& transcriptDocument);
// The speakers of the transcript document, when meeting capture is on and the call has a session.
std::optional<CallSpeakersSource> callSpeakersSourceOf(StateContainer& state, const CallFacts& facts,
                                                       const std::optional<QString>& transcriptDocument);
// The caller, who joined, then who was invited: each once, no empty ids.
QStringList callPeopleOf(const CallFacts& facts);
// The team of the message's room, when known.
std::optional<QString> callTeamOf(StateContainer& state, const ChatMessage& message);

} // namespace tolvik
