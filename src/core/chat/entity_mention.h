#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The kinds of work item an entity mention can name; the wire text is the name.
enum class EntityType { task, subtask, document, paragraph };

QString entityTypeWireName(EntityType type);
// Unknown wire texts read as task.
EntityType entityTypeFromWire(const QString& wire);
QString entityTypeDisplayName(EntityType type);
// "📌" task, "✅" subtask, "📄" document, "¶" paragraph.
QString entityTypeIcon(EntityType type);

// A pointer to a work item inside message text: "@[kind:id:title]". Offsets are
// UTF-16 code units of the whole token.
struct EntityMention
{
    QString entityId;
    EntityType type = EntityType::task;
    std::optional<QString> title;
    qsizetype start = 0;
    qsizetype end = 0;

    // "entity_id", "type", "title", "start", "end".
    Json toJson() const;

    bool operator==(const EntityMention&) const = default;
};

class EntityMentionParser
{
public:
    EntityMentionParser() = delete;

    // Every task, subtask, document and paragraph token, in text order; also
    // the older tokens without a label or with the kind in capitals.
    static QList<EntityMention> parse(const QString& text);
    // The token for an entity in the one mention format (escaped); an empty
    // title is written as "Untitled", since a token needs a label.
    static QString buildMentionString(EntityType type, const QString& entityId, const QString& title);
};

} // namespace tolvik
