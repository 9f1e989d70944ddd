#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// A community post as Pulse needs it: its id and creation time; the rest of
// the post is kept whole in `raw` and written back unchanged.
struct CommunityPost
{
    QString id;
    Instant createdAt;
    Json raw = Json::object();

    // Throws RecordFormatError when "id" is missing or not a text. A missing
    // or unparsable "created_at" reads as the current time.
    static CommunityPost fromJson(const Json& json);
    Json toJson() const { return raw; }

    bool operator==(const CommunityPost& other) const
    {
        return id == other.id && createdAt == other.createdAt && raw == other.raw;
    }
};

// An update pulled into Pulse from a room or an outside source.
struct PulseUpdate
{
    QString messageId;
    QString roomId;
    std::optional<QString> roomName;
    QString sourceName = QStringLiteral("Source");
    QString title = QStringLiteral("Update");
    std::optional<QString> summary;
    std::optional<QString> url;
    std::optional<QString> threadId;
    qint64 replies = 0;

    // Throws RecordFormatError when "message_id" or "room_id" is missing or not a text.
    static PulseUpdate fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const PulseUpdate&) const = default;
};

} // namespace tolvik
