#pragma once

#include "services/http/connectivity_source.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class AccountSession;
class AccountSlots;
class SharedMediaQueue;

// The share queue before an account's session has it. At start the queue of no owner opens (a
// share may arrive before anyone signs in); the first account to sign in adopts its unowned items
// and its session takes that queue. An account that signs in later, or is switched to, gets a
// queue of its own file opened in its binding steps and handed to its session the same way, so
// each account's items stay in the file they were queued in. Nothing is sent before a session
// has the queue.
class ShareQueueIntake
{
public:
    // `stagingFolder`: the media cache root's "share_staging".
    explicit ShareQueueIntake(QString stagingFolder, ConnectivitySource* connectivity = nullptr);
    ~ShareQueueIntake();
    ShareQueueIntake(const ShareQueueIntake&) = delete;
    ShareQueueIntake& operator=(const ShareQueueIntake&) = delete;

    // Opens the queue of no owner.
    [[nodiscard]] QCoro::Task<void> start();
    // The binding steps: ShareQueueAdopt (the arriving user adopts the unowned items, or their
    // own file opens) and ShareQueueReopen (the next account's file opens); removed when the
    // intake goes.
    void registerAccountSlots(AccountSlots& slots);
    // A new session takes the queue waiting for it (or opens its own).
    void handTo(AccountSession& session);

    // The queue no session holds yet; nullptr once handed.
    SharedMediaQueue* waiting() const { return _waiting.get(); }

private:
    [[nodiscard]] QCoro::Task<void> adopt(QString userId);
    [[nodiscard]] QCoro::Task<void> reopen(QString userId);
    std::unique_ptr<SharedMediaQueue> makeQueue() const;

    QString _stagingFolder;
    QPointer<ConnectivitySource> _connectivity;
    std::unique_ptr<SharedMediaQueue> _waiting;
    // The queue last handed to a session, while that session keeps it.
    QPointer<SharedMediaQueue> _handed;
    std::function<void()> _removeSlots;
    AliveToken _alive;
};

} // namespace tolvik
