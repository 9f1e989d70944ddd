#pragma once

#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace tolvik {

// A person the backend suggests adding to a room because someone of that name
// spoke in one of the room's calls.
struct SuggestedPerson
{
    QString userId;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString speaker;   // the label heard in the call
    QString matchedBy;
    QString callId;
    QStringList callIds; // never empty

    // None without a non-empty "user_id" and "call_id"; throws UserFormatError
    // for a name, speaker or match of the wrong type, or "call_ids" not a list.
    static std::optional<SuggestedPerson> fromJson(const Json& json);

    // The speaker label says nothing more than the name (blank, or equal once
    // both are trimmed, blank runs squeezed and lower-cased).
    bool speakerIsName() const;

    bool operator==(const SuggestedPerson&) const = default;
};

struct SuggestedPersonHash
{
    std::size_t operator()(const SuggestedPerson& person) const;
};

} // namespace tolvik
