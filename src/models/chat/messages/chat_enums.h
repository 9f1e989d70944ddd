#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// The enumerations chat records carry. Unless noted, the wire form is the
// member name exactly as spelled here.

enum class MessageType { text, file, image, system, aiResponse, call, workflowOptions, audio, video, poll };
// The order carries meaning: delivery only moves towards `read`; `failed` stands apart.
enum class MessageStatus { pending, sent, delivered, read, failed };
// Never on the wire; ranked single < deliveredGray < readBlue.
enum class MessageTick { single, deliveredGray, readBlue };
enum class ChatRoomType { direct, group, team, project, task, mail, contact, meeting, assistant, document, embed, unknown };
enum class CallType { voice, video };
enum class CallStatus { answered, missed, declined, busy, initiated, ongoing, completed, cancelled, noAnswer, rejected, started };
// Wire texts "private" and "workspace".
enum class RoomVisibility { private_, workspace };
enum class EmbedRoomGroup { desk, team, assistant };
enum class ChatListSection { inbox, updates };
// Wire texts "queued", "streaming", "needs_input", "complete", "failed", "cancelled".
enum class AgentGenerationStatus { queued, streaming, needsInput, complete, failed, cancelled };

QString messageTypeName(MessageType type);
QString messageStatusName(MessageStatus status);
QString chatRoomTypeName(ChatRoomType type);
QString callTypeName(CallType type);
QString callStatusName(CallStatus status);
QString roomVisibilityWire(RoomVisibility visibility);
QString embedRoomGroupName(EmbedRoomGroup group);
QString chatListSectionName(ChatListSection section);

// "voice" reads as audio; a member name as that member; anything else as text.
MessageType messageTypeFromWire(const Json& value);
// Anything but exactly a member name (a missing value included) reads as sent.
MessageStatus messageStatusFromWire(const Json& value);
// "room_type", else (only when absent or null) "type"; unknown names give unknown.
ChatRoomType readChatRoomType(const Json& map);
ChatRoomType parseChatRoomType(const Json& value);
// Text naming no member gives voice; a non-text value none.
std::optional<CallType> callTypeFromWire(const Json& value);
// Text naming no member gives missed ("no_answer" included); a non-text value none.
std::optional<CallStatus> callStatusFromWire(const Json& value);
// "workspace" reads as workspace, anything else as private_.
RoomVisibility roomVisibilityFromString(const std::optional<QString>& text);
// "assistant" and "team"; anything else desk.
EmbedRoomGroup embedRoomGroupFromWire(const Json& value);
// Exactly "inbox" or "updates", else none.
std::optional<ChatListSection> chatListSectionFromWire(const Json& value);

// "generation_status" when it is a known wire text, else the text "status" of
// an "agent_run" object.
std::optional<AgentGenerationStatus> readGenerationStatus(const Json& map);
std::optional<QString> generationStatusWireValue(const std::optional<AgentGenerationStatus>& status);
std::optional<AgentGenerationStatus> generationStatusFromWire(const QString& wire);

// pending 0, sent 1, delivered 2, read 3; failed ranks below all (-1).
int messageStatusRank(MessageStatus status);
// The status a message moves to when a report arrives: never backwards, a
// failure only before delivery, and a failed message only back to pending (retry).
MessageStatus advanceMessageStatus(MessageStatus current, MessageStatus incoming);
// The tick of a direct message from the recipient's flags and the status.
MessageTick resolveDmTick(bool delivered, bool read, MessageStatus status);

} // namespace tolvik
