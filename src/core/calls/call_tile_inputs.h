#pragma once

#include "core/calls/call_roster.h"
#include "utils/time/clock.h"

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace tolvik {

// How one remote participant plays for this user.
struct PeerAudio
{
    int volume = 100;
    bool mutedForMe = false;

    bool operator==(const PeerAudio&) const = default;
    PeerAudio copyWith(std::optional<int> newVolume, std::optional<bool> newMutedForMe) const
    {
        return PeerAudio{newVolume.value_or(volume), newMutedForMe.value_or(mutedForMe)};
    }
    QString toString() const;
};

// What a person's tile and menu offer: the pin, and for remote people how they play for this
// user (none for this user).
struct CallPersonControls
{
    bool pinned = false;
    std::optional<PeerAudio> peerAudio;

    bool operator==(const CallPersonControls&) const = default;
};

// One tile of the grid or strip, kept apart from the others by its card's key.
struct CallGridTile
{
    QString key;
    CallCard card;
    bool onStage = false;
    CallPersonControls controls;

    bool operator==(const CallGridTile&) const = default;
};

// What the card layout shows: without a stage, a grid of `tiles`; with one, the stage and a strip
// of `tiles`.
struct CallCardLayoutInputs
{
    std::optional<CallGridTile> stage;
    QList<CallGridTile> tiles;

    bool operator==(const CallCardLayoutInputs&) const = default;
};

// The cards of the roster with each person's pin; how remote people play is the caller's to add
// (without it their menus offer no volume).
CallCardLayoutInputs callCardLayoutInputs(const QList<CallPerson>& roster, const std::optional<QString>& pinned);

// The strip's hidden flag: it shows again when the pin moves to someone else.
class CallStripVisibility
{
public:
    bool hidden() const { return _hidden; }
    void toggle() { _hidden = !_hidden; }
    // True when the strip came back.
    bool pinnedChanged(const std::optional<QString>& pinned);

private:
    bool _hidden = false;
    std::optional<QString> _pinned;
};

// The name (the person's unless given) for a camera; followed by "'s screen" for a screen.
QString feedLabel(const CallPerson& person, std::optional<CallFeedKind> feed, const QString& name = {});
// What a tile shows as video: its feed, except this user's own screen (never the local capture).
std::optional<CallFeedKind> callTileVideoKind(const CallPerson& person, std::optional<CallFeedKind> feed);

// The sizes inside a tile of shortest side `side`.
struct CallTileMetrics
{
    double pinButton = 0;   // min(s x 0.12, 32)
    double avatar = 0;      // min(s x 0.36, 128)
    double labelAvatar = 0; // min(s x 0.1, 28)
    double screenIcon = 0;  // min(s x 0.2, 48)

    static CallTileMetrics of(double side);
};
// The pin button shows on a card with a feed or on the stage.
bool callTileHasPin(std::optional<CallFeedKind> feed, bool onStage);

// "video_" + identity + "_screen" or "_camera": one video view per identity and feed.
QString callVideoKey(const QString& identity, bool screen);

// The application is in the background while hidden or suspended; an inactive window (focus
// elsewhere) still shows its video.
bool callAppInForeground(Qt::ApplicationState state);

// The video surface's generation: the application back in the foreground after a spell in the
// background makes a new one (the surface is created again); a mount never paused keeps its own.
class CallVideoGeneration
{
public:
    explicit CallVideoGeneration(bool foreground) : _paused(!foreground) {}
    // True when a new generation began.
    bool foregroundChanged(bool foreground);
    int generation() const { return _generation; }
    bool paused() const { return _paused; }

private:
    int _generation = 0;
    bool _paused = false;
};

// "Call ended" when ended; else "Connecting..." until a callee's device alerts; then "Ringing "
// + the trimmed name + "...", or "Ringing..." without a name.
QString outgoingLabel(const QString& calleeName, bool calleeAlerting, bool ended = false);

// The connection banner's inputs from the media connection.
struct CallConnectionBannerInputs
{
    bool reconnecting = false;
    bool disconnected = false;

    bool operator==(const CallConnectionBannerInputs&) const = default;
};
CallConnectionBannerInputs connectionBannerInputs(bool connectionReconnecting, bool connectionDisconnected,
                                                  bool everConnected);

enum class CallBannerKind { none, reconnecting, disconnected };
// Disconnected at once; reconnecting only once it lasted `reconnectingAllowed` (5 s unbroken).
CallBannerKind connectionBanner(const CallConnectionBannerInputs& inputs, bool reconnectingAllowed);
QString connectionBannerText(CallBannerKind kind);

// Lets the reconnecting banner show once reconnecting lasted 5 s; each change of the input starts
// the wait again and a false input ends it.
class CallReconnectingGate
{
public:
    static constexpr qint64 kWaitMs = 5000;

    explicit CallReconnectingGate(Scheduler& scheduler) : _scheduler(scheduler) {}
    ~CallReconnectingGate() { _timer.cancel(); }
    CallReconnectingGate(const CallReconnectingGate&) = delete;
    CallReconnectingGate& operator=(const CallReconnectingGate&) = delete;

    // `allowedNow` runs when the banner becomes allowed.
    void setReconnecting(bool reconnecting, std::function<void()> allowedNow = {});
    bool allowed() const { return _allowed; }

private:
    Scheduler& _scheduler;
    TimerHandle _timer;
    bool _reconnecting = false;
    bool _allowed = false;
};

// The status bar's kind label: "Meeting", "Video call" while any video is live, else "Voice call".
QString callKindLabel(bool meeting, bool anyVideoLive);

} // namespace tolvik
