#pragma once

#include "models/chat/messages/chat_enums.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The status shown for the record an embed thread is about.
struct EmbedRecordStatus
{
    QString label; // non-empty
    QString tone;  // "neutral", "info", "success", "warning" or "danger"

    // An object with a non-empty "label"; an unknown tone reads as "neutral".
    static std::optional<EmbedRecordStatus> from(const Json& value);
    Json toMap() const;

    bool operator==(const EmbedRecordStatus&) const = default;
};

// A memory document of an embed.
struct EmbedMemoryFile
{
    QString path;
    QString documentId; // non-empty

    // One file per object element with a non-empty "document_id"; none unless an array.
    static std::optional<QList<EmbedMemoryFile>> listFrom(const Json& value);
    bool isCompany() const;
    Json toMap() const;

    bool operator==(const EmbedMemoryFile&) const = default;
};

// The facts of a room that belongs to a website embed.
struct EmbedRoomInfo
{
    std::optional<QString> desk;
    EmbedRoomGroup group = EmbedRoomGroup::desk;
    qint64 members = 0;
    bool assistantSeated = false;
    std::optional<QString> companyKind;
    std::optional<QString> staffCompany;
    std::optional<QString> companyName;
    std::optional<QString> deskName;
    std::optional<QList<EmbedMemoryFile>> memoryPaths;

    // An object, or JSON text of one; anything else gives none.
    static std::optional<EmbedRoomInfo> from(const Json& value);
    Json toMap() const;
    // The title shown for the room; "Chat" when nothing names it.
    QString title(const std::optional<QString>& roomName) const;

    bool operator==(const EmbedRoomInfo&) const = default;
};

// The outside record (an order, a ticket) an embed thread is about.
struct EmbedThreadRecord
{
    QString kind;
    QString id;
    std::optional<QString> label;
    std::optional<EmbedRecordStatus> status;

    static std::optional<EmbedThreadRecord> from(const Json& value);
    Json toMap() const;

    bool operator==(const EmbedThreadRecord&) const = default;
};

// The outside chat channel a room is mirrored to; the only vendor is "slack".
struct RoomMirror
{
    QString reference;
    std::optional<QString> url;

    static QString vendor() { return QStringLiteral("slack"); }
    static std::optional<RoomMirror> from(const Json& value);
    Json toMap() const;

    bool operator==(const RoomMirror&) const = default;
};

size_t qHash(const EmbedRoomInfo& info, size_t seed = 0);
size_t qHash(const RoomMirror& mirror, size_t seed = 0);

} // namespace tolvik
