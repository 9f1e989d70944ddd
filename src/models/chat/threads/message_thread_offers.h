#pragma once


namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// Which thread actions a message offers in the open room. Pure; the caller
// says whether the message is an agent delegation row.

// Reply in thread (also the hover bar's "Start thread").
bool offersReplyInThread(const ChatRoom* openRoom, const ChatMessage& message, bool delegationRow);
// The open room when moves are offered in it: the feature is on and the room
// is a real, listed-on-the-backend room without an outside source, not an embed room.
const ChatRoom* roomOfferingMoves(bool movesFeatureOn, const ChatRoom* openRoom);
// Move to thread; `movesRoom` is what roomOfferingMoves gave.
bool offersMoveToThread(const ChatRoom* movesRoom, const ChatMessage& message, bool delegationRow);
// Remove from this thread: only a message placed into the room, never its source message.
bool offersRemoveFromThread(const ChatRoom* movesRoom, const ChatMessage& message);

} // namespace tolvik
