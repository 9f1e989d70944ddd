#pragma once

#include "core/chat/entity_mention.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// A searchable item as the entities search returns it.
struct Entity
{
    QString id;
    EntityType type = EntityType::task;
    QString title;
    std::optional<QString> parentId;
    std::optional<QString> rootTaskId;
    std::optional<QString> chatRoomId;
    std::optional<QString> searchableText;
    std::optional<Json> metadata; // an object
    Instant createdAt;
    Instant updatedAt;

    // Throws RecordFormatError on a missing required value, a wrong type or a
    // time that does not parse.
    static Entity fromJson(const Json& json);
    Json toJson() const;

    QString typeName() const { return entityTypeDisplayName(type); }
    QString icon() const;
    // The searchable text (first 100 characters and "..." when longer), else the title.
    QString previewText() const;

    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const Entity&) const;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    Entity();
    Entity(const Entity&);
    Entity(Entity&&) noexcept;
    Entity& operator=(const Entity&);
    Entity& operator=(Entity&&) noexcept;
    ~Entity();
};

// The minimal description of an entity the backend gives for its id.
struct EntityRef
{
    QString id;
    QString type;
    std::optional<QString> sourceType;
    std::optional<QString> sourceId;

    // Throws RecordFormatError; a "title" that is not text also fails.
    static EntityRef fromJson(const Json& json);
    // The route of the page to open, or none ("Entity not found").
    std::optional<QString> routePath() const;
};

} // namespace tolvik
