#pragma once

#include "models/community/community_post.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

enum class PulseKind { company, market };

// Exactly "company" is company; anything else, none included, is market.
PulseKind pulseKindFromString(const std::optional<QString>& text);
QString pulseKindWire(PulseKind kind);

// One item of the Pulse stream: a community post or an update.
struct PulseEntry
{
    std::optional<CommunityPost> post;
    std::optional<PulseUpdate> update;
    QString id; // the post's id for a post entry
    PulseKind kind = PulseKind::market;
    Instant at;

    static PulseEntry forPost(const CommunityPost& post);
    // None when neither "post" nor "update" is a map. Throws
    // RecordFormatError for an update without a text "id" or with a "kind"
    // that is not a text.
    static std::optional<PulseEntry> fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PulseEntry& other) const
    {
        return id == other.id && kind == other.kind && at == other.at && post == other.post && update == other.update;
    }
};

} // namespace tolvik
