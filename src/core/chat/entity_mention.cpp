#include "core/chat/entity_mention.h"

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
    static const QRegularExpression token(
        QStringLiteral("@\\[(task|subtask|document|paragraph|doc|para):([a-zA-Z0-9_\\-]+)(?::([^\\]]+))?\\]"),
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
        mention.entityId = match.captured(2);
        mention.type = entityTypeFromWire(kind);
        if (match.hasCaptured(3))
            mention.title = match.captured(3);
        mention.start = match.capturedStart(0);
        mention.end = match.capturedEnd(0);
        mentions.append(mention);
    }
    return mentions;
}

QString EntityMentionParser::buildMentionString(EntityType type, const QString& entityId, const QString& title)
{
    QString safeTitle = title;
    safeTitle.remove(u']');
    QString token = QStringLiteral("@[") + entityTypeWireName(type) + u':' + entityId;
    if (!safeTitle.isEmpty())
        token += u':' + safeTitle;
    return token + u']';
}

} // namespace tolvik
