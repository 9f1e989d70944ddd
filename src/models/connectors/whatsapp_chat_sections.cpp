#include "models/connectors/whatsapp_chat_sections.h"

namespace tolvik {

bool whatsAppChatTicked(const WhatsAppChatRow& row, const QSet<QString>& pending)
{
    return row.synced || pending.contains(row.jid);
}

QList<WhatsAppChatRow> whatsAppFilteredChats(const QList<WhatsAppChatRow>& rows, const QString& query,
                                             const QSet<QString>& pending)
{
    const QString q = query.trimmed().toLower();
    QList<WhatsAppChatRow> ticked;
    QList<WhatsAppChatRow> others;
    for (const WhatsAppChatRow& row : rows) {
        if (!q.isEmpty() && !row.name.contains(q, Qt::CaseInsensitive) && !row.jid.contains(q, Qt::CaseInsensitive))
            continue;
        (whatsAppChatTicked(row, pending) ? ticked : others).append(row);
    }
    ticked.append(others);
    return ticked;
}

QString WhatsAppListItem::key() const
{
    switch (kind) {
    case WhatsAppListItemKind::header:
        return QStringLiteral("h:") + label;
    case WhatsAppListItemKind::spacer:
        return QStringLiteral("s:") + QString::number(count);
    case WhatsAppListItemKind::chat:
        break;
    }
    return QStringLiteral("c:") + row.jid;
}

QString WhatsAppListItem::headerText() const
{
    return label + QStringLiteral(" · ") + QString::number(count);
}

QList<WhatsAppListItem> whatsAppSectionItems(const QList<WhatsAppChatRow>& shown, const QSet<QString>& pending)
{
    QList<WhatsAppChatRow> sections[3];
    for (const WhatsAppChatRow& row : shown) {
        if (whatsAppChatTicked(row, pending))
            sections[0].append(row);
        else
            sections[row.isGroup ? 2 : 1].append(row);
    }
    static const QString labels[3] = {QStringLiteral("SYNCED"), QStringLiteral("DIRECT MESSAGES"),
                                      QStringLiteral("GROUPS")};
    QList<WhatsAppListItem> items;
    items.reserve(shown.size() + 5);
    int spacers = 0;
    for (int i = 0; i < 3; ++i) {
        if (sections[i].isEmpty())
            continue;
        WhatsAppListItem header;
        header.kind = WhatsAppListItemKind::header;
        header.label = labels[i];
        header.count = int(sections[i].size());
        items.append(header);
        for (const WhatsAppChatRow& row : sections[i]) {
            WhatsAppListItem chat;
            chat.row = row;
            items.append(std::move(chat));
        }
        bool later = false;
        for (int j = i + 1; j < 3; ++j)
            later = later || !sections[j].isEmpty();
        if (later) {
            WhatsAppListItem spacer;
            spacer.kind = WhatsAppListItemKind::spacer;
            spacer.count = ++spacers;
            items.append(spacer);
        }
    }
    return items;
}

WhatsAppChatCounts whatsAppChatCounts(const QList<WhatsAppChatRow>& rows)
{
    WhatsAppChatCounts counts;
    for (const WhatsAppChatRow& row : rows) {
        ++(row.isGroup ? counts.groups : counts.others);
        if (row.synced)
            ++counts.synced;
    }
    return counts;
}

QString whatsAppSyncButtonText(qsizetype pending)
{
    return QStringLiteral("Sync ") + QString::number(pending) + QStringLiteral(" chat")
           + (pending == 1 ? QString() : QStringLiteral("s"));
}

QString whatsAppSyncDialogTitle(qsizetype chats)
{
    return QStringLiteral("Sync ") + QString::number(chats) + QStringLiteral(" WhatsApp chat")
           + (chats == 1 ? QString() : QStringLiteral("s")) + QStringLiteral("?");
}

} // namespace tolvik
