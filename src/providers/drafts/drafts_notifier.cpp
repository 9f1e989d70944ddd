#include "providers/drafts/drafts_notifier.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"

namespace tolvik {

void DraftsNotifier::setAll(QMap<QString, QList<Json>> attachmentsByChatId, QMap<QString, QString> textsByChatId)
{
    setState(DraftsState{std::move(attachmentsByChatId), std::move(textsByChatId)});
}

void DraftsNotifier::setAttachments(const QString& roomId, const QList<Json>& attachments)
{
    const DraftsState& current = state();
    if (attachments.isEmpty() && !current.draftAttachmentsByChatId.contains(roomId))
        return;
    DraftsState next = current;
    if (attachments.isEmpty())
        next.draftAttachmentsByChatId.remove(roomId);
    else
        next.draftAttachmentsByChatId.insert(roomId, attachments);
    KeyChanges changes;
    changes.note(roomId, DraftChange::attachments);
    setState(std::move(next), changes);
}

void DraftsNotifier::setText(const QString& chatId, const QString& text)
{
    const DraftsState& current = state();
    const auto stored = current.draftsByChatId.constFind(chatId);
    const bool had = stored != current.draftsByChatId.constEnd();
    if (text.isEmpty() ? !had : (had && *stored == text))
        return;
    DraftsState next = current;
    if (text.isEmpty())
        next.draftsByChatId.remove(chatId);
    else
        next.draftsByChatId.insert(chatId, text);
    KeyChanges changes;
    changes.note(chatId, DraftChange::text);
    setState(std::move(next), changes);
}

void DraftsNotifier::offerText(const QString& chatId, const QString& text)
{
    setText(chatId, draftWithOffered(state().draftsByChatId.value(chatId), text));
}

std::optional<QString> DraftsNotifier::draftFor(const QString& chatId) const
{
    const auto it = state().draftsByChatId.constFind(chatId);
    if (it == state().draftsByChatId.constEnd())
        return std::nullopt;
    return *it;
}

QString DraftsNotifier::draftWithOffered(const QString& draft, const QString& offered)
{
    if (draft.isEmpty() || draft == offered)
        return offered;
    return offered + QLatin1Char('\n') + draft;
}

// One of the window's account's holders (the read makes it so): its unsent words go with the
// account, and the next account's are read from its own database.
const Provider<DraftsNotifier> draftsNotifierProvider{"draftsNotifierProvider", [](StateContainer& c) {
    static_cast<void>(sessionOf(c));
    return std::make_unique<DraftsNotifier>();
}};

const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> draftTextProvider{
    "draftTextProvider",
    [](StateContainer& c, const QString& chatId) {
        return ComputedNotifier<std::optional<QString>>::create(c, [chatId](Watch& w) {
            const DraftsState& drafts = w.watchKey(draftsNotifierProvider, chatId, DraftChange::text);
            const auto it = drafts.draftsByChatId.constFind(chatId);
            return it == drafts.draftsByChatId.constEnd() ? std::nullopt : std::optional<QString>(*it);
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<std::optional<QList<Json>>>, QString> draftAttachmentsProvider{
    "draftAttachmentsProvider",
    [](StateContainer& c, const QString& chatId) {
        return ComputedNotifier<std::optional<QList<Json>>>::create(c, [chatId](Watch& w) {
            const DraftsState& drafts = w.watchKey(draftsNotifierProvider, chatId, DraftChange::attachments);
            const auto it = drafts.draftAttachmentsByChatId.constFind(chatId);
            return it == drafts.draftAttachmentsByChatId.constEnd() ? std::nullopt
                                                                    : std::optional<QList<Json>>(*it);
        });
    },
    FamilyOptions{.autoDispose = true}};

bool DraftsState::operator==(const DraftsState&) const = default;

} // namespace tolvik
