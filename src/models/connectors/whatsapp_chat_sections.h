#pragma once

#include "models/connectors/whatsapp_records.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tolvik {

// A chat is ticked when it is synced or waits in the pending set.
bool whatsAppChatTicked(const WhatsAppChatRow& row, const QSet<QString>& pending);

// The rows a search shows: every row for a blank query, else those whose name
// or id holds the trimmed query, ignoring case; ticked rows first, the order
// kept otherwise.
QList<WhatsAppChatRow> whatsAppFilteredChats(const QList<WhatsAppChatRow>& rows, const QString& query,
                                             const QSet<QString>& pending);

enum class WhatsAppListItemKind { header, chat, spacer };

// One entry of the sectioned list: a header ("SYNCED · 3"), a chat or a 12-point gap.
struct WhatsAppListItem
{
    WhatsAppListItemKind kind = WhatsAppListItemKind::chat;
    QString label;  // header
    int count = 0;  // header
    WhatsAppChatRow row; // chat

    // Unique within one list: "h:<label>", "c:<jid>", "s:<n>".
    QString key() const;
    // "SYNCED · 3"
    QString headerText() const;
};

// "SYNCED", "DIRECT MESSAGES", "GROUPS" over the shown rows; empty sections
// take no header, and a gap stands between two sections that have rows.
QList<WhatsAppListItem> whatsAppSectionItems(const QList<WhatsAppChatRow>& shown, const QSet<QString>& pending);

// The header's numbers, over every row.
struct WhatsAppChatCounts
{
    int groups = 0;
    int others = 0;
    int synced = 0;
};
WhatsAppChatCounts whatsAppChatCounts(const QList<WhatsAppChatRow>& rows);

// "Sync 1 chat", "Sync 2 chats".
QString whatsAppSyncButtonText(qsizetype pending);
// "Sync 1 WhatsApp chat?", "Sync 3 WhatsApp chats?".
QString whatsAppSyncDialogTitle(qsizetype chats);

} // namespace tolvik
