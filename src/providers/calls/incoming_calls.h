#pragma once

#include "models/calls/call_engine.h"
#include "services/session/account_session.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class AccountCalls;
class ActiveCallStore;
class CallAnswerOwner;
class CallHoldController;
class CallEndRouter;
class CallListenerBootstrap;
class CallRingManager;
class MultiDeviceRingWatcher;
class CallJoinedElsewhereWatcher;
struct ChatRoom;

// What the incoming-call owners need of the process and its main window; members left empty
// skip their step.
struct IncomingCallHost
{
    // The ring layer (our ring window), the in-app ring card and the call pages.
    std::shared_ptr<CallKitService> callKit;
    std::shared_ptr<CallOverlayPresenter> overlay;
    std::shared_ptr<CallScreenNavigator> navigator;
    std::function<QCoro::Task<void>()> startRingtone;
    std::function<QCoro::Task<void>()> stopRingtone;
    // False when the microphone is not granted; empty: granted.
    std::function<QCoro::Task<bool>()> microphoneGranted;
    // Whether the main window is shown and active.
    std::function<bool()> appInFront;
    // Raises and activates the main window.
    std::function<void()> wakeWindow;
    // The call live here that a ring may put on hold; empty: the account's own first live call
    // that is not held already.
    std::function<std::optional<QString>()> activeSessionToHold;
    // Marks the room's call missed for the account (its missed-call badge).
    std::function<void(AccountSession& session, const QString& roomId)> markMissed;
};

// The incoming-call owners of one signed-in account: the one answer owner, the one ring, the
// ring layer's end router, the multi-device watcher and the listener that routes the
// account's call signals. Made at the first ring or sign-in and gone with the account, so
// no claim, ring or note of one account reaches the next.
class IncomingCalls final : public SessionPart
{
public:
    IncomingCalls(AccountSession& session, AccountCalls& calls, IncomingCallHost host);
    ~IncomingCalls() override;
    IncomingCalls(const IncomingCalls&) = delete;
    IncomingCalls& operator=(const IncomingCalls&) = delete;

    // The engine as this account's ring sees it: its own answer owner and end router beside
    // the host's ring layer, card and call pages.
    CallEngine& engine() { return _engine; }
    CallAnswerOwner& answers();
    CallRingManager& ring();
    CallEndRouter& endRouter();
    CallListenerBootstrap& listener();
    MultiDeviceRingWatcher& watcher();
    CallJoinedElsewhereWatcher& joinedElsewhere();

    // The in-app ring's answer: holds `heldSessionId` first when given, answers through the
    // owner, opens the call page for a joinable answer while `stillWanted` says the ring
    // surface still exists, and takes the ring card down.
    [[nodiscard]] QCoro::Task<AcceptOutcome> acceptRing(bool video, std::optional<QString> callerAvatar,
                                                        QString callerId, QString callerName,
                                                        std::optional<ChatRoom> room,
                                                        std::optional<QString> heldSessionId,
                                                        QList<ChatParticipant> participants, QString sessionId,
                                                        std::function<bool()> stillWanted = {});
    // The in-app ring's decline: ringtone, ring layer and card down, the ring forgotten, the
    // decline sent; nothing awaited.
    void declineRing(const QString& sessionId);

    // The call this device was in at the last stop, per user (kept by the call page).
    ActiveCallStore& activeCalls();
    // That call once, when the backend still reports it live: {"session_id", "chat_room_id", ...}.
    std::optional<Json> consumePendingRejoin();

private:
    [[nodiscard]] QCoro::Task<void> sendDecline(QString sessionId);
    [[nodiscard]] QCoro::Task<void> loadPendingRejoin();

    AccountCalls& _calls;
    IncomingCallHost _host;
    CallHoldController* _hold;
    CallEngine _engine;
    std::unique_ptr<MultiDeviceRingWatcher> _watcher;
    std::shared_ptr<CallAnswerOwner> _answers;
    std::shared_ptr<CallEndRouter> _endRouter;
    std::shared_ptr<CallRingManager> _ring;
    std::unique_ptr<CallListenerBootstrap> _listener;
    std::unique_ptr<CallJoinedElsewhereWatcher> _joinedElsewhere;
    std::unique_ptr<ActiveCallStore> _activeCalls;
    std::optional<Json> _pendingRejoin;
    std::vector<std::function<void()>> _removers;
    AliveToken _alive;
};

// The session's incoming-call owners; `host` is used only when they are made now.
IncomingCalls& incomingCallsOf(AccountSession& session, const IncomingCallHost& host);
// The session's when already made; nullptr otherwise.
IncomingCalls* madeIncomingCalls(AccountSession& session);

} // namespace tolvik
