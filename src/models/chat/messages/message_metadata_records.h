#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

// Records read on demand from a message's metadata. Each reader answers none
// on malformed input rather than a partial record.

// A coordination record an agent attached to a message ("coordination", v1).
struct MessageCoordination
{
    QString kind;
    QString taskId;
    QString priority; // "low", "medium", "high" or "urgent"
    int depth = 0;    // 0..8
    std::optional<QString> causeMessageId;

    static std::optional<MessageCoordination> fromMetadata(const Json* metadata);
};

// The offer card of a website-embed message ("embed_card" of kind "offer").
struct EmbedOffer
{
    QString title;
    QList<std::pair<QString, QString>> fields; // label, value
    std::optional<QString> note;

    static std::optional<EmbedOffer> fromMetadata(const Json* metadata);
};

// The visitor who wrote a website-embed message ("embed_author").
struct EmbedAuthor
{
    std::optional<QString> name;
    std::optional<QString> company;
    std::optional<QString> title;
    bool shared = false; // the line shows the name alone

    static std::optional<EmbedAuthor> fromMetadata(const Json* metadata);
    // Name (or the fallback), company and title joined by " · "; the name alone when shared.
    std::optional<QString> line(const std::optional<QString>& fallbackName) const;

    bool operator==(const EmbedAuthor&) const = default;
};

} // namespace tolvik
