#include "services/chat/outbox/outbox_entry.h"

#include "models/chat/messages/chat_enums.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <stdexcept>

namespace tolvik {

namespace {

Json outboxEntryOptionalText(const std::optional<QString>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json outboxEntryReactions(const MessageReactions& reactions)
{
    Json map = Json::object();
    for (auto it = reactions.cbegin(); it != reactions.cend(); ++it) {
        Json ids = Json::array();
        for (const QString& id : it.value())
            ids.push_back(id);
        map[it.key().toStdString()] = std::move(ids);
    }
    return map;
}

qint64 outboxEntryCount(const Json& row, const char* key)
{
    const Json* value = JsonRead::field(row, key);
    if (!value)
        return 0;
    const auto count = JsonRead::integer(*value);
    if (!count)
        throw std::runtime_error("outbox row count of the wrong form");
    return *count;
}

bool outboxEntryFlag(const Json& row, const char* key)
{
    const Json* value = JsonRead::field(row, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        throw std::runtime_error("outbox row flag of the wrong form");
    return value->get<bool>();
}

} // namespace

Json outboxMessageJson(const ChatMessage& m, const std::optional<Json>& raw)
{
    Json map = raw && raw->is_object() ? *raw : Json::object();
    map["id"] = m.id;
    map["room_id"] = outboxEntryOptionalText(m.roomId);
    map["content"] = m.content;
    map["message_type"] = messageTypeName(m.messageType);
    map["user_id"] = m.senderId;
    map["sender_name"] = m.senderName;
    map["sender_avatar"] = outboxEntryOptionalText(m.senderAvatar);
    map["created_at"] = formatWireTime(m.createdAt);
    map["updated_at"] = m.updatedAt ? Json(formatWireTime(*m.updatedAt)) : Json(nullptr);
    map["is_edited"] = false;
    map["is_deleted"] = false;
    map["reply_to_id"] = outboxEntryOptionalText(m.replyToId);
    map["thread_count"] = m.threadCount;
    map["reactions"] = outboxEntryReactions(m.reactions);
    Json mentions = Json::array();
    for (const MessageMention& mention : m.mentions)
        mentions.push_back(mention.toJson());
    map["mentions"] = std::move(mentions);
    map["ai_context"] = m.aiContext ? *m.aiContext : Json(nullptr);
    map["metadata"] = m.metadata ? *m.metadata : Json(nullptr);
    map["file_url"] = outboxEntryOptionalText(m.fileUrl);
    map["file_name"] = outboxEntryOptionalText(m.fileName);
    map["file_size"] = m.fileSize ? Json(*m.fileSize) : Json(nullptr);
    map["is_forwarded"] = m.isForwarded;
    map["status"] = messageStatusName(m.status);
    map["server_seq_id"] = m.serverSeqId ? Json(*m.serverSeqId) : Json(nullptr);
    map["audience"] = m.audience;
    if (m.privateTo) {
        Json ids = Json::array();
        for (const QString& id : *m.privateTo)
            ids.push_back(id);
        map["private_to"] = std::move(ids);
    } else {
        map["private_to"] = nullptr;
    }
    return map;
}

Json OutboxEntry::toJson() const
{
    Json row = Json::object();
    row["id"] = id;
    row["retryCount"] = retryCount;
    row["failed"] = failed;
    if (ageUnknown)
        row["ageUnknown"] = true;
    if (lateUntil) {
        row["late"] = true;
        row["lateUntil"] = formatWireTime(*lateUntil);
    }
    row["message"] = outboxMessageJson(message, rawMessage);
    return row;
}

std::optional<Instant> outboxLateUntilOf(const Json& row)
{
    const Json* late = JsonRead::field(row, "late");
    if (!late || !late->is_boolean() || !late->get<bool>())
        return std::nullopt;
    if (const auto text = JsonRead::text(row, "lateUntil")) {
        if (const auto until = parseIsoStrict(*text))
            return until;
    }
    return Instant::fromMicros(0);
}

bool outboxRowHasExpired(const Json& row, Instant now)
{
    const auto until = outboxLateUntilOf(row);
    return until && *until <= now;
}

OutboxEntry OutboxEntry::fromJson(const Json& row)
{
    const Json* message = JsonRead::object(row, "message");
    if (!message)
        throw std::runtime_error("outbox row without a message object");
    const auto id = JsonRead::text(row, "id");
    if (!id)
        throw std::runtime_error("outbox row without a text id");
    OutboxEntry entry;
    entry.id = *id;
    entry.rawMessage = *message;
    entry.message = ChatMessage::fromMap(*message);
    entry.retryCount = outboxEntryCount(row, "retryCount");
    entry.failed = outboxEntryFlag(row, "failed");
    entry.ageUnknown = outboxEntryFlag(row, "ageUnknown");
    entry.lateUntil = outboxLateUntilOf(row);
    return entry;
}

std::optional<OutboxEntry> OutboxEntry::salvage(const Json& row, Instant loadTime)
{
    try {
        const Json* message = JsonRead::object(row, "message");
        if (!message)
            return std::nullopt;
        QString id = JsonRead::text(row, "id").value_or(QString());
        if (id.isEmpty())
            id = JsonRead::text(*message, "id").value_or(QString());
        if (id.isEmpty())
            return std::nullopt;
        Json copy = *message;
        copy["id"] = id;
        copy["created_at"] = formatWireTime(loadTime);
        copy["updated_at"] = nullptr;
        OutboxEntry entry;
        entry.id = id;
        entry.rawMessage = copy;
        entry.message = ChatMessage::fromMap(copy);
        entry.retryCount = outboxEntryCount(row, "retryCount");
        entry.failed = outboxEntryFlag(row, "failed");
        entry.ageUnknown = true;
        entry.lateUntil = outboxLateUntilOf(row);
        return entry;
    } catch (const std::exception&) {
        // A row that even the rebuild cannot read is dropped.
        return std::nullopt;
    }
}

std::vector<Json> salvageOutboxRows(QStringView text)
{
    std::vector<Json> rows;
    bool inString = false;
    bool escaped = false;
    int depth = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (c == u'}') {
            if (depth == 0)
                continue;
            --depth;
            if (depth == 0 && start >= 0) {
                if (auto object = parseJson(text.mid(start, i - start + 1).toString()); object && object->is_object())
                    rows.push_back(std::move(*object));
                start = -1;
            }
        }
    }
    return rows;
}

bool isKeepableFor(const ChatMessage& message, const QString& userId)
{
    return message.senderId == userId && message.messageType == MessageType::text && !message.fileUrl;
}

} // namespace tolvik
