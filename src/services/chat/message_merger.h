#pragma once

#include "models/chat/messages/chat_enums.h"
#include "utils/time/instant.h"

#include <optional>

namespace tolvik {

struct ChatMessage;

// What a stored copy S and an incoming copy I of one message become. The
// incoming copy is the base unless both came from the server and I is older;
// delivery state never moves back and a deletion sticks until a newer server
// copy restores the message. Stateless: one merger serves every store.
class MessageMerger
{
public:
    ChatMessage merge(const ChatMessage& stored, const ChatMessage& incoming) const;

    // S not deleted, both with a server sequence and an updated time, S's later.
    static bool isStaleServerCopy(const ChatMessage& stored, const ChatMessage& incoming);
    // S deleted, I not, I from the server and updated strictly after S.
    static bool isRestoreOf(const ChatMessage& stored, const ChatMessage& incoming);
    // A failed stored status gives way to anything; otherwise the higher rank wins.
    static MessageStatus maxStatus(MessageStatus stored, MessageStatus incoming);
};

// The server copy carries a sequence and metadata that differ (deeply) from
// the local copy's.
bool carriesServerMetadata(const ChatMessage& local, const ChatMessage& server);

// Deleted for everyone: no content, no file; `updatedAt` set when given.
ChatMessage entomb(const ChatMessage& message, std::optional<Instant> updatedAt = std::nullopt);

} // namespace tolvik
