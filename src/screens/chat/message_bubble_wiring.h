#pragma once

#include "widgets/chat/transcript/message_bubble.h"

namespace tolvik {

class ChatMediaAccountNotifier;
class ChatNotifier;
class StateContainer;

// The holder's account's media services, with its loaded videos (disposed at its sign-out and with
// the session); none while signed out.
ChatMediaServices chatMediaServicesOf(ChatMediaAccountNotifier& account);

// The window's account's media services (the rows', the composer's, the viewers'); none while
// signed out.
ChatMediaServices chatMediaServicesOf(StateContainer& container);

// Points a transcript's failed-send actions at the window's chat state: the
// refusal texts of sends, "Send again" and "Delete" through the room sends,
// and the account check taken before a discard. `chat` is the window's chat
// state holder (its provider's when null).
void wireFailedSends(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat = nullptr);

// Gives a transcript's rows the window's link previews of the signed-in account.
void wireLinkPreviews(MessageBubbleContext& context, StateContainer& container);

// Agent replies and wizard messages: a chosen option is sent into the open
// room, and a failed reply's retry reads the room's cached messages.
void wireAgentReplies(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat = nullptr);

// Media messages: the account's media services, the analysis and transcription
// retries through the backend with the answer applied to the room, and the
// upload retry's queue reset.
void wireMediaCalls(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat = nullptr);
// Edits of own text messages go to the chat state, which sends them and
// updates every list holding the message; a refusal throws.
void wireMessageEdits(MessageBubbleContext& context, StateContainer& container, ChatNotifier* chat = nullptr);

} // namespace tolvik
