#include "models/chat/composer/chat_send_fields.h"

#include "utils/time/iso_time.h"

namespace tolvik {
namespace chat_send_fields_detail {

template<typename T>
void putWhenGiven(Json& body, const char* key, const std::optional<T>& value)
{
    if (value)
        body[key] = *value;
}

} // namespace chat_send_fields_detail

std::optional<Json> ChatSendFields::mentionsJson(const QList<MessageMention>& mentions)
{
    if (mentions.isEmpty())
        return std::nullopt;
    Json list = Json::array();
    for (const MessageMention& mention : mentions)
        list.push_back(mention.toJson());
    return list;
}

Json ChatSendFields::textList(const QStringList& items)
{
    Json list = Json::array();
    for (const QString& item : items)
        list.push_back(item);
    return list;
}

Json ChatSendFields::toRequestBody() const
{
    using chat_send_fields_detail::putWhenGiven;
    Json body = Json::object();
    body["id"] = id;
    body["room_id"] = roomId;
    body["content"] = content;
    putWhenGiven(body, "message_type", messageType);
    putWhenGiven(body, "sender_name", senderName);
    putWhenGiven(body, "reply_to_message_id", replyToMessageId);
    putWhenGiven(body, "file_url", fileUrl);
    putWhenGiven(body, "file_name", fileName);
    putWhenGiven(body, "file_size", fileSize);
    putWhenGiven(body, "mentions", mentions);
    putWhenGiven(body, "sender_avatar", senderAvatar);
    putWhenGiven(body, "whatsapp_direction", whatsappDirection);
    putWhenGiven(body, "is_forwarded", isForwarded);
    putWhenGiven(body, "ai_context", aiContext);
    putWhenGiven(body, "call_type", callType);
    putWhenGiven(body, "call_status", callStatus);
    putWhenGiven(body, "call_duration", callDuration);
    putWhenGiven(body, "audience", audience);
    putWhenGiven(body, "private_to", privateTo);
    if (!shareUnreadable.isEmpty())
        body["share_unreadable"] = shareRequestsJson(shareUnreadable);
    putWhenGiven(body, "call_participants", callParticipants);
    putWhenGiven(body, "metadata", metadata);
    putWhenGiven(body, "work_task_id", workTaskId);
    if (createdAt)
        body["created_at"] = formatWireTime(*createdAt);
    putWhenGiven(body, "turn_context", turnContext);
    return body;
}

} // namespace tolvik
