#pragma once

namespace tolvik {

struct ChatMessage;

// The order of the chat state's message lists: position time (placement, else
// move, else creation), then sequence (placement, else server; a message with
// one before a message without), then id text. Negative, zero or positive.
int compareBySeq(const ChatMessage& a, const ChatMessage& b);

} // namespace tolvik
