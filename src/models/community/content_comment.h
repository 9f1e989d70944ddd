#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// A comment on an item of the knowledge feed. Equal by id, body and likes.
struct ContentComment
{
    QString id;
    QString userId;
    QString contentId;
    QString contentType;
    std::optional<QString> parentCommentId; // set for a reply
    QString body;
    qint64 likeCount = 0;
    Instant createdAt;
    Instant updatedAt;
    std::optional<QString> authorDisplayName;
    std::optional<QString> authorAvatarUrl;

    // Throws RecordFormatError for a missing or wrong-kind value or a time
    // that does not parse.
    static ContentComment fromJson(const Json& json);
    // The form of a new comment: no id, counts, times or author.
    Json toJson() const;

    // "now", "5m ago", "3h ago", "6d ago", "2w ago".
    QString timeAgo(Instant now) const;
    QString timeAgo() const;

    bool operator==(const ContentComment& other) const
    {
        return id == other.id && body == other.body && likeCount == other.likeCount;
    }
};

} // namespace tolvik
