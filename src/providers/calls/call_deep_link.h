#pragma once

#include "core/calls/call_link_args.h"
#include "models/calls/call_engine.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct CallDeepLinkPorts
{
    Scheduler& scheduler;
    CallAnswerCoordinator& answers;
    SystemCallManager& ring;
    CallScreenNavigator& navigator;
    // The call overlay shows this call or holds it minimised.
    std::function<bool(const QString& sessionId)> callShown;
    // Pops the link screen when there is one below it; false when there is none.
    std::function<bool()> popIfPossible;
    // The signed-in user's id now; none while signed out or restoring.
    std::function<std::optional<QString>()> signedInUser;
    std::function<void(const QString& location)> navigate;
    // The "Call unavailable" dialog; completes once it is closed.
    std::function<QCoro::Task<void>()> showUnavailable;
    // The answer-failure notice, for a failure that lands after the screen went.
    std::function<void(const QString& errorCode)> showFailureNotice;
};

// The answer of a call opened from a link. The link alone never answers: the ring card asks
// first, unless this device is ringing for that very call (its own ring led here). It waits 5 s
// for a sign-in being restored, sends a signed-out user to "/auth", answers once through the
// coordinator and opens the call, or tells that it could not be answered.
class CallDeepLinkAnswer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kSignInWaitMs = 5000;
    enum class Phase { idle, waitingForSignIn, asking, answering, done };

    CallDeepLinkAnswer(CallDeepLinkArgs args, CallDeepLinkPorts ports, QObject* parent = nullptr);
    ~CallDeepLinkAnswer() override;

    const CallDeepLinkArgs& args() const { return _args; }
    Phase phase() const { return _phase; }
    bool busy() const { return _busy; }

    // After the first frame; a second start while one runs is ignored.
    [[nodiscard]] QCoro::Task<void> start();
    // The ring card's buttons while it asks.
    void accept();
    void decline();
    // The sign-in state changed: a user now completes the wait.
    void signInChanged();
    // The screen went: later steps neither navigate nor open anything.
    void unmount();
    bool mounted() const { return _mounted; }

Q_SIGNALS:
    void changed();

private:
    void setPhase(Phase phase);
    [[nodiscard]] QCoro::Task<std::optional<QString>> waitForUser();
    [[nodiscard]] QCoro::Task<void> answer();

    CallDeepLinkArgs _args;
    CallDeepLinkPorts _ports;
    Phase _phase = Phase::idle;
    bool _busy = false;
    bool _mounted = true;
    std::optional<Completer<std::optional<QString>>> _userWait;
    TimerHandle _userTimer;
    std::optional<Completer<bool>> _consent;
    AliveToken _alive;
};

QString callDeepLinkPhaseName(CallDeepLinkAnswer::Phase phase);

} // namespace tolvik
