#include "providers/sharing/share_send_queue.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/failure_wording.h"
#include "services/chat/share/share_processor.h"
#include "services/chat/share/share_staging.h"
#include "services/session/account_session.h"

#include <utility>

namespace tolvik {

ShareSendQueue::ShareSendQueue(AccountSession* session) : StateNotifier<bool>(session != nullptr), _session(session) {}

AccountSession& ShareSendQueue::session() const
{
    if (!_session)
        throw NotSignedInException();
    return *_session;
}

void ShareSendQueue::stage(const QString& roomId, Json item) const
{
    ChatShareStagingStore::of(session()).stage(roomId, std::move(item));
}

QCoro::Task<QString> ShareSendQueue::enqueue(std::optional<QString> caption, QList<MessageMention> mentions,
                                             QStringList roomIds, Json item) const
{
    return ShareProcessor::of(session()).enqueueShare(std::move(caption), std::move(mentions), std::move(roomIds),
                                                      std::move(item));
}

QCoro::Task<std::optional<QStringList>> ShareSendQueue::sentMessageIds(QString batchId) const
{
    return ShareProcessor::of(session()).sentMessageIds(std::move(batchId));
}

void ShareSendQueue::clearDraft() const
{
    ShareDraftStore::clear(true);
}

void ShareSendQueue::saveDraft(const Json& item) const
{
    ShareDraftStore::save(item);
}

const Provider<ShareSendQueue> shareSendQueueProvider{"shareSendQueueProvider", [](StateContainer& container) {
    return std::make_unique<ShareSendQueue>(sessionOf(container));
}};

QString ShareSendQueue::failureText(const std::exception_ptr& failure, const QString& verb)
{
    return sendFailureMessage(failure, verb);
}

ShareSendQueue& windowShareSendQueue(StateContainer* window)
{
    if (!window)
        throw NotSignedInException();
    return window->read(shareSendQueueProvider);
}

} // namespace tolvik
