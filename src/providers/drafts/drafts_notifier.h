#pragma once

#include "providers/state/computed.h"
#include "providers/state/keyed_notifier.h"
#include "providers/state/provider.h"
#include "utils/json/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

// The composers' unsent drafts per room: the text and the attachment records.
// A present text is never empty and a present list never empty. Other
// features keep texts here under keys of their own ("attention:<id>").
struct DraftsState
{
    QMap<QString, QList<Json>> draftAttachmentsByChatId;
    QMap<QString, QString> draftsByChatId;

    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const DraftsState&) const;
};

// What a change of one chat's draft touched.
namespace DraftChange {
inline constexpr ChangeFields text = 1u << 0;
inline constexpr ChangeFields attachments = 1u << 1;
} // namespace DraftChange

// Holds drafts in memory only: the chat state saves them in the chat database
// and fills this store back with setAll at start. Each change names the chat
// it touched, so a watcher of one chat never hears of another's typing.
class DraftsNotifier final : public KeyedStateNotifier<DraftsState>
{
public:
    DraftsNotifier() : KeyedStateNotifier(DraftsState{}) {}

    // Replaces both maps (the boot's read of the chat cache).
    void setAll(QMap<QString, QList<Json>> attachmentsByChatId, QMap<QString, QString> textsByChatId);
    // An empty list removes the room's attachments.
    void setAttachments(const QString& roomId, const QList<Json>& attachments);
    // An empty text removes the entry; white space alone is text. The same
    // text again tells nobody.
    void setText(const QString& chatId, const QString& text);
    // Puts text the app offers into a room's draft without losing what the
    // user typed there (see draftWithOffered).
    void offerText(const QString& chatId, const QString& text);

    std::optional<QString> draftFor(const QString& chatId) const;

    // An empty draft, or one equal to `offered`, becomes `offered`; otherwise
    // `offered`, a line break and the draft.
    static QString draftWithOffered(const QString& draft, const QString& offered);
};

extern const Provider<DraftsNotifier> draftsNotifierProvider;

// One chat's draft text or attachments; each goes stale only when that chat's
// entry changes.
extern const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> draftTextProvider;
extern const FamilyProvider<ComputedNotifier<std::optional<QList<Json>>>, QString> draftAttachmentsProvider;

} // namespace tolvik
