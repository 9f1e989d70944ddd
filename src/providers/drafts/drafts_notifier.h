#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <QList>
#include <QMap>
#include <QString>

namespace tolvik {

// The composers' unsent drafts per room: the text and the attachment records.
struct DraftsState
{
    QMap<QString, QList<Json>> draftAttachmentsByChatId;
    QMap<QString, QString> draftsByChatId;

    bool operator==(const DraftsState&) const = default;
};

class DraftsNotifier final : public StateNotifier<DraftsState>
{
public:
    DraftsNotifier() : StateNotifier(DraftsState{}) {}

    // Replaces both maps (the boot's read of the chat cache).
    void setAll(QMap<QString, QList<Json>> attachmentsByChatId, QMap<QString, QString> textsByChatId);
    // An empty list removes the room's attachments.
    void setAttachments(const QString& roomId, const QList<Json>& attachments);
    // An empty text removes the entry.
    void setText(const QString& chatId, const QString& text);
};

extern const Provider<DraftsNotifier> draftsNotifierProvider;

} // namespace tolvik
