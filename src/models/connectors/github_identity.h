#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// One user's GitHub username (which the assistant matches activity by) and
// the login of the GitHub account the user connected, offered as a suggestion.
struct GitHubIdentity
{
    std::optional<QString> login;
    std::optional<QString> connectedLogin;

    // Empty texts read as none; throws RecordFormatError on a non-text.
    static GitHubIdentity fromJson(const Json& json);
    // Both keys, none as null.
    Json toJson() const;
    bool operator==(const GitHubIdentity&) const = default;
};

} // namespace tolvik
