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
    DraftsState next = state();
    if (attachments.isEmpty())
        next.draftAttachmentsByChatId.remove(roomId);
    else
        next.draftAttachmentsByChatId.insert(roomId, attachments);
    setState(std::move(next));
}

void DraftsNotifier::setText(const QString& chatId, const QString& text)
{
    DraftsState next = state();
    if (text.isEmpty())
        next.draftsByChatId.remove(chatId);
    else
        next.draftsByChatId.insert(chatId, text);
    setState(std::move(next));
}

void DraftsNotifier::offerText(const QString& chatId, const QString& text)
{
    setText(chatId, draftWithOffered(state().draftsByChatId.value(chatId), text));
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

bool DraftsState::operator==(const DraftsState&) const = default;

} // namespace tolvik
