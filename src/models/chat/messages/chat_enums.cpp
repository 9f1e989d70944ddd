#include "models/chat/messages/chat_enums.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHash>

#include <array>
#include <utility>

namespace tolvik {
namespace {

constexpr std::array<std::pair<const char*, AgentGenerationStatus>, 6> kGenerationStatusWire = {{
    {"queued", AgentGenerationStatus::queued},
    {"streaming", AgentGenerationStatus::streaming},
    {"needs_input", AgentGenerationStatus::needsInput},
    {"complete", AgentGenerationStatus::complete},
    {"failed", AgentGenerationStatus::failed},
    {"cancelled", AgentGenerationStatus::cancelled},
}};

template<typename E, size_t N>
std::optional<E> chatEnumByName(const std::array<const char*, N>& names, const QString& text)
{
    for (size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}

constexpr std::array<const char*, 10> kMessageTypeNames = {
    "text", "file", "image", "system", "aiResponse", "call", "workflowOptions", "audio", "video", "poll",
};
constexpr std::array<const char*, 5> kMessageStatusNames = {"pending", "sent", "delivered", "read", "failed"};
constexpr std::array<const char*, 12> kChatRoomTypeNames = {
    "direct", "group", "team", "project", "task", "mail", "contact", "meeting", "assistant", "document", "embed", "unknown",
};
constexpr std::array<const char*, 2> kCallTypeNames = {"voice", "video"};
constexpr std::array<const char*, 11> kCallStatusNames = {
    "answered", "missed", "declined", "busy", "initiated", "ongoing", "completed", "cancelled", "noAnswer", "rejected",
    "started",
};
constexpr std::array<const char*, 3> kEmbedRoomGroupNames = {"desk", "team", "assistant"};
constexpr std::array<const char*, 2> kChatListSectionNames = {"inbox", "updates"};

} // namespace

int messageStatusRank(MessageStatus status)
{
    switch (status) {
    case MessageStatus::pending:
        return 0;
    case MessageStatus::sent:
        return 1;
    case MessageStatus::delivered:
        return 2;
    case MessageStatus::read:
        return 3;
    case MessageStatus::failed:
        break;
    }
    return -1;
}

QString messageTypeName(MessageType type) { return QLatin1String(kMessageTypeNames[size_t(type)]); }
QString messageStatusName(MessageStatus status) { return QLatin1String(kMessageStatusNames[size_t(status)]); }
QString chatRoomTypeName(ChatRoomType type) { return QLatin1String(kChatRoomTypeNames[size_t(type)]); }
QString callTypeName(CallType type) { return QLatin1String(kCallTypeNames[size_t(type)]); }
QString callStatusName(CallStatus status) { return QLatin1String(kCallStatusNames[size_t(status)]); }
QString embedRoomGroupName(EmbedRoomGroup group) { return QLatin1String(kEmbedRoomGroupNames[size_t(group)]); }
QString chatListSectionName(ChatListSection section) { return QLatin1String(kChatListSectionNames[size_t(section)]); }

QString roomVisibilityWire(RoomVisibility visibility)
{
    return visibility == RoomVisibility::workspace ? QStringLiteral("workspace") : QStringLiteral("private");
}

MessageType messageTypeFromWire(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (!text)
        return MessageType::text;
    if (*text == QLatin1String("voice"))
        return MessageType::audio;
    return chatEnumByName<MessageType>(kMessageTypeNames, *text).value_or(MessageType::text);
}

MessageStatus messageStatusFromWire(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (!text)
        return MessageStatus::sent;
    return chatEnumByName<MessageStatus>(kMessageStatusNames, *text).value_or(MessageStatus::sent);
}

ChatRoomType readChatRoomType(const Json& map)
{
    if (const Json* roomType = JsonRead::field(map, "room_type"))
        return parseChatRoomType(*roomType);
    if (const Json* type = JsonRead::field(map, "type"))
        return parseChatRoomType(*type);
    return ChatRoomType::unknown;
}

ChatRoomType parseChatRoomType(const Json& value)
{
    // Built once, on first use, from the member names in declaration order.
    static const QHash<QString, ChatRoomType> chatRoomTypesByName = [] {
        QHash<QString, ChatRoomType> table;
        for (size_t i = 0; i < kChatRoomTypeNames.size(); ++i)
            table.insert(QLatin1String(kChatRoomTypeNames[i]), ChatRoomType(i));
        return table;
    }();
    const auto text = JsonRead::text(value);
    if (!text)
        return ChatRoomType::unknown;
    return chatRoomTypesByName.value(*text, ChatRoomType::unknown);
}

std::optional<CallType> callTypeFromWire(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (!text)
        return std::nullopt;
    return chatEnumByName<CallType>(kCallTypeNames, *text).value_or(CallType::voice);
}

std::optional<CallStatus> callStatusFromWire(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (!text)
        return std::nullopt;
    return chatEnumByName<CallStatus>(kCallStatusNames, *text).value_or(CallStatus::missed);
}

RoomVisibility roomVisibilityFromString(const std::optional<QString>& text)
{
    return text == QLatin1String("workspace") ? RoomVisibility::workspace : RoomVisibility::private_;
}

EmbedRoomGroup embedRoomGroupFromWire(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (text == QLatin1String("assistant"))
        return EmbedRoomGroup::assistant;
    if (text == QLatin1String("team"))
        return EmbedRoomGroup::team;
    return EmbedRoomGroup::desk;
}

std::optional<ChatListSection> chatListSectionFromWire(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (!text)
        return std::nullopt;
    return chatEnumByName<ChatListSection>(kChatListSectionNames, *text);
}

std::optional<AgentGenerationStatus> generationStatusFromWire(const QString& wire)
{
    for (const auto& [name, status] : kGenerationStatusWire) {
        if (wire == QLatin1String(name))
            return status;
    }
    return std::nullopt;
}

std::optional<AgentGenerationStatus> readGenerationStatus(const Json& map)
{
    if (const auto text = JsonRead::text(map, "generation_status")) {
        if (const auto status = generationStatusFromWire(*text))
            return status;
    }
    if (const Json* run = JsonRead::object(map, "agent_run")) {
        if (const auto text = JsonRead::text(*run, "status"))
            return generationStatusFromWire(*text);
    }
    return std::nullopt;
}

std::optional<QString> generationStatusWireValue(const std::optional<AgentGenerationStatus>& status)
{
    if (!status)
        return std::nullopt;
    for (const auto& [name, member] : kGenerationStatusWire) {
        if (member == *status)
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

MessageStatus advanceMessageStatus(MessageStatus current, MessageStatus incoming)
{
    if (incoming == MessageStatus::failed) {
        const bool undelivered = current == MessageStatus::pending || current == MessageStatus::sent;
        return undelivered ? MessageStatus::failed : current;
    }
    if (current == MessageStatus::failed)
        return incoming == MessageStatus::pending ? MessageStatus::pending : MessageStatus::failed;
    return messageStatusRank(incoming) > messageStatusRank(current) ? incoming : current;
}

MessageTick resolveDmTick(bool delivered, bool read, MessageStatus status)
{
    if (read || status == MessageStatus::read)
        return MessageTick::readBlue;
    if (delivered || status == MessageStatus::delivered)
        return MessageTick::deliveredGray;
    return MessageTick::single;
}

} // namespace tolvik
