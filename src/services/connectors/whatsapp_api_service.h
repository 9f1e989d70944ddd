#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace tolvik {

// One chat of the WhatsApp link and what should become of it ("rejected"
// stops syncing it).
struct WhatsAppChatSelection
{
    QString jid;
    QString status;
    QString displayName;
    bool isGroup = false;
};

// What the link answered about a change of synced chats.
struct WhatsAppChatSyncAnswer
{
    // True only when the link confirmed the change.
    bool confirmed = false;
};

// The WhatsApp link service. Chat's WhatsApp forward is not wired, so
// connecting does nothing yet and answers an empty object at once.
class WhatsAppApiService
{
public:
    static WhatsAppApiService& instance();
    virtual ~WhatsAppApiService() = default;

    [[nodiscard]] QCoro::Task<Json> connect();
    // Until the link exists nothing is sent and nothing is confirmed, so
    // callers must not act as though the chats changed.
    [[nodiscard]] virtual QCoro::Task<WhatsAppChatSyncAnswer> setChatSync(QList<WhatsAppChatSelection> chats);
};

} // namespace tolvik
