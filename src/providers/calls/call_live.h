#pragma once

#include "models/calls/call_reads.h"
#include "models/meeting_capture/capture_answers.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// One call's live side: its caption lines, the assistant's listening state, whether a pause or
// resume is in flight and the failure of the last one.
struct CallLiveState
{
    QList<CallCaption> captions;
    // Off until a live snapshot says otherwise.
    LiveListeningState listening{.paused = false, .off = true, .unavailable = false, .pausedBy = {}, .since = {}};
    bool toggling = false;
    std::optional<QString> failure;

    bool operator==(const CallLiveState&) const = default;
};

// The live state of one call, keyed by its canonical id. The call page tells it each session
// snapshot and whether this user is present and the page visible; captions are followed only
// while both hold and the assistant listens (there is no captions feed in this build, so the
// lines stay empty). Pausing and resuming go to the backend, shown at once and put back on a
// failure with a short text.
class CallLiveNotifier final : public StateNotifier<CallLiveState>
{
public:
    static constexpr qint64 kFailureMs = 4000;
    // Sends the wanted listening for the call; the state the backend took, or a throw.
    using SendListening = std::function<QCoro::Task<LiveListeningState>(bool on, QString callId)>;

    CallLiveNotifier(QString key, Clock& clock, Scheduler& scheduler, std::optional<QString> selfId,
                     SendListening send);
    ~CallLiveNotifier() override;

    const QString& key() const { return _key; }
    void applySnapshot(const Json& snapshot);
    void setPresence(bool present, bool visible);
    bool present() const { return _present; }
    bool visible() const { return _visible; }
    // Whether the captions would be followed now.
    bool following() const;
    // true resumes, false pauses; nothing while one is in flight or when it changes nothing.
    [[nodiscard]] QCoro::Task<void> setListening(bool listening);

private:
    void evaluate();

    QString _key;
    Clock& _clock;
    Scheduler& _scheduler;
    std::optional<QString> _selfId;
    SendListening _send;
    bool _present = false;
    bool _visible = false;
    TimerHandle _failureTimer;
    AliveToken _alive;
};

// The live state of a call by its canonical id; gone when nobody follows it.
extern const FamilyProvider<CallLiveNotifier, QString> callLiveProvider;

} // namespace tolvik
