#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// A request from one person to become another's contact. The object is kept
// whole so a trip through the cache gives back exactly what the backend sent;
// the fields below are read from it.
class ContactRequest
{
public:
    // Throws std::invalid_argument unless `json` is an object with text "id",
    // "from_user_id" and "to_user_id" and ISO-8601 "created_at" and "updated_at".
    static ContactRequest fromJson(const Json& json);
    Json toJson() const;

    const QString& id() const { return _id; }
    const QString& fromUserId() const { return _fromUserId; }
    const QString& toUserId() const { return _toUserId; }
    const std::optional<QString>& teamId() const { return _teamId; }
    const std::optional<QString>& message() const { return _message; }
    // "pending" when absent.
    const QString& status() const { return _status; }
    const std::optional<QString>& chatRoomId() const { return _chatRoomId; }
    Instant createdAt() const { return _createdAt; }
    Instant updatedAt() const { return _updatedAt; }
    // The flat key, else the nested "from_profile" map's.
    const std::optional<QString>& fromDisplayName() const { return _fromDisplayName; }
    const std::optional<QString>& fromAvatarUrl() const { return _fromAvatarUrl; }

    // Requests are matched by id everywhere; equal when the kept objects are.
    bool operator==(const ContactRequest& other) const;

private:
    QString _id;
    QString _fromUserId;
    QString _toUserId;
    std::optional<QString> _teamId;
    std::optional<QString> _message;
    QString _status;
    std::optional<QString> _chatRoomId;
    Instant _createdAt;
    Instant _updatedAt;
    std::optional<QString> _fromDisplayName;
    std::optional<QString> _fromAvatarUrl;
    std::shared_ptr<const Json> _json;
};

} // namespace tolvik
