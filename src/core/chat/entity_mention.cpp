#include "core/chat/entity_mention.h"

#include "core/chat/mention_tokens.h"

#include "utils/json/json.h"

#include <QRegularExpression>

namespace tolvik {

QString entityTypeWireName(EntityType type)
{
    switch (type) {
    case EntityType::task:
        return QStringLiteral("task");
    case EntityType::subtask:
        return QStringLiteral("subtask");
    case EntityType::document:
        return QStringLiteral("document");
    case EntityType::paragraph:
        return QStringLiteral("paragraph");
    }
    return QStringLiteral("task");
}

EntityType entityTypeFromWire(const QString& wire)
{
    for (EntityType type : {EntityType::task, EntityType::subtask, EntityType::document, EntityType::paragraph}) {
        if (entityTypeWireName(type) == wire)
            return type;
    }
    return EntityType::task;
}

QString entityTypeDisplayName(EntityType type)
{
    switch (type) {
    case EntityType::task:
        return QStringLiteral("Task");
    case EntityType::subtask:
        return QStringLiteral("Subtask");
    case EntityType::document:
        return QStringLiteral("Document");
    case EntityType::paragraph:
        return QStringLiteral("Paragraph");
    }
    return QStringLiteral("Task");
}

QString entityTypeIcon(EntityType type)
{
    switch (type) {
    case EntityType::subtask:
        return QStringLiteral("✅");
    case EntityType::document:
        return QStringLiteral("📄");
    case EntityType::paragraph:
        return QStringLiteral("¶");
    default:
        return QStringLiteral("📌");
    }
}

Json EntityMention::toJson() const
{
    Json json = Json::object();
    json["entity_id"] = entityId;
    json["type"] = entityTypeWireName(type);
    json["title"] = title ? Json(*title) : Json(nullptr);
    json["start"] = start;
    json["end"] = end;
    return json;
}

QList<EntityMention> EntityMentionParser::parse(const QString& text)
{
    // The one token format (escaped id and label), plus what this parser wrote
    // before it: kinds in any case and tokens without a label.
    static const QRegularExpression token(
        QStringLiteral(R"(@\[(task|subtask|document|paragraph|doc|para):(?:((?:[^:\]\\]|\\.)+):((?:[^\]\\]|\\.)+)|([A-Za-z0-9_\-]+))\])"),
        QRegularExpression::CaseInsensitiveOption);
    QList<EntityMention> mentions;
    auto matches = token.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString kind = match.captured(1).toLower();
        if (kind == QLatin1String("doc"))
            kind = QStringLiteral("document");
        else if (kind == QLatin1String("para"))
            kind = QStringLiteral("paragraph");
        EntityMention mention;
        mention.type = entityTypeFromWire(kind);
        if (match.hasCaptured(4)) {
            mention.entityId = match.captured(4);
        } else {
            mention.entityId = unescapeMentionField(match.captured(2));
            mention.title = unescapeMentionField(match.captured(3));
        }
        mention.start = match.capturedStart(0);
        mention.end = match.capturedEnd(0);
        mentions.append(mention);
    }
    return mentions;
}

QString EntityMentionParser::buildMentionString(EntityType type, const QString& entityId, const QString& title)
{
    return buildMentionToken(entityTypeWireName(type), entityId, title.isEmpty() ? QStringLiteral("Untitled") : title);
}

} // namespace tolvik
