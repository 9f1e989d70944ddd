#pragma once

#include "utils/json/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One chat's sync choice: "approved" syncs it into a room, "rejected" stops that.
struct WhatsAppChatSelection
{
    QString jid;
    QString status;
    std::optional<QString> displayName; // left out of the JSON when absent
    bool isGroup = false;

    // "jid", "status", "display_name" (when present), "is_group", in that order.
    Json toJson() const;
};

// One WhatsApp chat the link offers for syncing.
struct WhatsAppChatRow
{
    QString jid;
    QString name; // may be empty: the id is shown instead
    bool isGroup = false;
    std::optional<qint64> count;
    bool synced = false;

    WhatsAppChatRow copyWith(bool syncedNow) const;
    // The name, or the id when the name is empty.
    QString shownName() const { return name.isEmpty() ? jid : name; }

    bool operator==(const WhatsAppChatRow&) const = default;
};

struct WhatsAppChatList
{
    QList<WhatsAppChatRow> chats;
};

// The number the link gave for each chat it has just synced.
struct WhatsAppChatSyncResult
{
    QHash<QString, qint64> counts;
};

// Whether a WhatsApp number is paired, and which.
struct WhatsAppConnectionState
{
    bool connected = false;
    std::optional<QString> ownJid;
    std::optional<QString> pushName;

    // The one not-connected value.
    static const WhatsAppConnectionState& notConnected();
    // Only "active" means paired; any other status, or none, is not connected.
    // Throws RecordFormatError for an "own_jid" or "push_name" that is not text.
    static WhatsAppConnectionState fromStatus(const Json& data);

    bool operator==(const WhatsAppConnectionState&) const = default;
};

// The history choice of a sync from the confirmation dialog; `days` absent is all time.
struct WhatsAppHistoryImport
{
    bool importHistory = false;
    std::optional<int> days;
};

} // namespace tolvik
