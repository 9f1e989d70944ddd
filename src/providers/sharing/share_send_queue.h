#pragma once

#include "models/chat/composer/message_attachments.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tolvik {

class AccountSession;
class StateContainer;

// A window's way to send what was shared into the app: the account's staging of items for a room it
// opens, its share queue, and the process's one unsent draft. Rebuilt over the next account's, so a
// send made through the holder read then goes out as the account signed in then. Its state says
// whether one is.
class ShareSendQueue final : public StateNotifier<bool>
{
public:
    // `session` none: signed out; every account call throws NotSignedInException.
    explicit ShareSendQueue(AccountSession* session);

    // What a failed share send shows, by whether the connection failed (see sendFailureMessage).
    static QString failureText(const std::exception_ptr& failure, const QString& verb = QStringLiteral("send"));

    // Keeps the item for the room, shown when the room opens.
    void stage(const QString& roomId, Json item) const;
    // Queues the share to the rooms; answers its batch id.
    [[nodiscard]] QCoro::Task<QString> enqueue(std::optional<QString> caption, QList<MessageMention> mentions,
                                               QStringList roomIds, Json item) const;
    // The messages the batch sent once it settles; none when it did not.
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> sentMessageIds(QString batchId) const;
    // The draft kept for a share not sent yet. Clearing throws when the removal cannot be written.
    void clearDraft() const;
    void saveDraft(const Json& item) const;

private:
    AccountSession& session() const;

    AccountSession* _session = nullptr;
};

extern const Provider<ShareSendQueue> shareSendQueueProvider;

// The window's queue, read when a send happens; NotSignedInException once the window is gone.
ShareSendQueue& windowShareSendQueue(StateContainer* window);

} // namespace tolvik
