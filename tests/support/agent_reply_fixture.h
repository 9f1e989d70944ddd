#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

namespace tolvik::test {

// An agent reply in room r1 by agent a1 ("Ada"), with its run's context when given.
inline ChatMessage agentReply(AgentGenerationStatus status, Instant createdAt, const QString& content = QString(),
                              const char* aiContext = nullptr)
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.roomId = QStringLiteral("r1");
    m.messageType = MessageType::aiResponse;
    m.senderId = QStringLiteral("a1");
    m.senderName = QStringLiteral("Ada");
    m.actorKind = QStringLiteral("agent");
    m.generationStatus = status;
    m.content = content;
    m.createdAt = createdAt;
    if (aiContext)
        m.aiContext = *parseJson(QString::fromUtf8(aiContext));
    return m;
}

} // namespace tolvik::test
