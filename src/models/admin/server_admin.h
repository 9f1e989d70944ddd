#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// One owner or admin of this server.
struct ServerAdmin
{
    QString id; // printed text of the value ("null" when absent)
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> avatarUrl;
    bool isOwner = false;
    std::optional<QString> grantedBy;
    std::optional<Instant> grantedAt;

    // Throws RecordFormatError on an optional text of another type.
    static ServerAdmin fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ServerAdmin&) const = default;
};

} // namespace tolvik
