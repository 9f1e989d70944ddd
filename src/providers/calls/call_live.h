#pragma once

#include "models/calls/call_captions.h"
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
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

enum class GatewayRefusal;

// The gateway topic of a call's caption segments.
QString callCaptionsTopic(const QString& callId);

// One call's live side: its caption lines, the assistant's listening state, whether a pause or
// resume is in flight and the failure of the last one.
struct CallLiveState
{
    CallCaptions captions;
    // Off until a live snapshot says otherwise.
    LiveListeningState listening{.paused = false, .off = true, .unavailable = false, .pausedBy = {}, .since = {}};
    bool toggling = false;
    std::optional<QString> failure;

    // Every field not given stays, except the failure, which goes unless given.
    CallLiveState copyWith(std::optional<CallCaptions> newCaptions, std::optional<LiveListeningState> newListening,
                           std::optional<bool> newToggling, std::optional<QString> newFailure) const;

    bool operator==(const CallLiveState&) const = default;
};

// What the live side needs from outside, so tests can put their own in.
struct CallCaptionsTransport
{
    using Cancel = std::function<void()>;
    using TopicHandler = std::function<void(const QString& type, const QString& scope, const Json& data)>;

    std::function<Cancel(const QString& topic, TopicHandler handler)> listen;
    std::function<Cancel(const QString& topic, std::function<void(GatewayRefusal)> handler)> onDenied;
    std::function<Cancel(std::function<void()> hook)> onReconnect;
    // The newest transcript lines of a live call (call id, tail); none when it is not live.
    std::function<QCoro::Task<std::optional<QList<CallCaption>>>(QString callId, int tail)> readCaptions;
};
using CallCaptionsTransportHolder = ValueNotifier<std::shared_ptr<const CallCaptionsTransport>>;

// The live state of one call, keyed by its canonical id. The call page tells it each session
// snapshot and whether this user is present and the page on screen; the caption topic is followed
// only while both hold, captions are shown, no refusal revoked it and the assistant listens. Each
// start of following and each reconnect reads the newest 20 lines, one read at a time. Pausing
// and resuming go to the backend, shown at once and put back on a failure with a short text.
class CallLiveNotifier final : public StateNotifier<CallLiveState>
{
public:
    static constexpr qint64 kFailureMs = 4000;
    static constexpr int kCatchUpTail = 20;
    // Sends the wanted listening for the call; the state the backend took, or a throw.
    using SendListening = std::function<QCoro::Task<LiveListeningState>(bool on, QString callId)>;

    struct Deps
    {
        std::shared_ptr<const CallCaptionsTransport> transport;
        SendListening send;
        // The signed-in user's id at the time of the call.
        std::function<std::optional<QString>()> currentUser;
        bool captionsShown = true;
        // A failed catch-up read's diagnostic (message, error text); empty: the call trace.
        std::function<void(const QString& callId, const QString& error)> traceReadFailure;
    };

    CallLiveNotifier(QString key, Clock& clock, Scheduler& scheduler, Deps deps);
    ~CallLiveNotifier() override;

    const QString& key() const { return _key; }
    void applySnapshot(const Json& snapshot);
    // `present`: in the call on the media service; `onScreen`: the full call view shows.
    void setPresence(bool present, bool onScreen);
    void setCaptionsShown(bool shown);
    bool present() const { return _present; }
    bool visible() const { return _onScreen; }
    // Whether the caption topic is followed now.
    bool following() const { return !_cancels.empty(); }
    // Reads the newest lines and merges them; calls during a read ask for exactly one more.
    [[nodiscard]] QCoro::Task<void> catchUp();
    // true resumes, false pauses; nothing while one is in flight.
    [[nodiscard]] QCoro::Task<void> setListening(bool listening);

protected:
    void onDispose() override;

private:
    bool wanted() const;
    void sync();
    void follow();
    void unfollow();
    void onRefused(GatewayRefusal refusal);
    void onEvent(const QString& type, const Json& data);
    void takeCaptions(const CallCaptions& captions);

    QString _key;
    Clock& _clock;
    Scheduler& _scheduler;
    Deps _deps;
    std::vector<std::function<void()>> _cancels;
    bool _reading = false;
    bool _again = false;
    bool _present = false;
    bool _onScreen = true;
    bool _captionsShown = true;
    bool _revoked = false;
    bool _ended = false;
    TimerHandle _failureTimer;
    AliveToken _alive;
};

// The gateway's topic, refusals and reconnects of the window's account and its call client.
extern const Provider<CallCaptionsTransportHolder> callCaptionsTransportProvider;

} // namespace tolvik
