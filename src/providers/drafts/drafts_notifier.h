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

    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const DraftsState&) const;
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
    // Puts text the app offers into a room's draft without losing what the
    // user typed there (see draftWithOffered).
    void offerText(const QString& chatId, const QString& text);

    // An empty draft, or one equal to `offered`, becomes `offered`; otherwise
    // `offered`, a line break and the draft.
    static QString draftWithOffered(const QString& draft, const QString& offered);
};

extern const Provider<DraftsNotifier> draftsNotifierProvider;

} // namespace tolvik
