#pragma once

#include "providers/calls/call_live.h"
#include "utils/json/json.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class CallPageState;

// What the live side of a call page tells the call's live state (captions and listening, keyed
// by the canonical call id) and asks of it.
struct CallPageLiveDeps
{
    // This user is in the live call and the page is on screen; the live state follows the
    // captions only then.
    std::function<void(const QString& key, bool present, bool visible)> setPresence;
    // Every session snapshot, for the live state's own "live" entry.
    std::function<void(const QString& key, const Json& snapshot)> applySnapshot;
    // Live captions are available to this user (the feature policy).
    std::function<bool()> captionsAvailable;
    // The call's listening is off (no transcript to offer).
    std::function<bool(const QString& key)> listeningOff;
    // What the live views show of the call; none without a live state.
    std::function<std::optional<CallLiveState>(const QString& key)> liveState;
    // The captions may be shown (available and the "calls.captions" preference on).
    std::function<bool()> captionsShown;
    // Who paused, as the chip names them.
    std::function<QString(const std::optional<QString>& pausedBy)> pausedByName;
    // The chips' actions: pause or resume, and show or hide the captions.
    std::function<void(const QString& key, bool listening)> setListening;
    std::function<void()> toggleCaptions;
};

// The call page's live side: it learns from each session snapshot whether the call is
// transcribed live ("source" "livekit") and which room and thread the call's chat is, tells the
// live state whether this user is present (live, joined, not ended) and the page visible (not
// minimised), and decides whether the dock offers the transcript.
class CallPageLive final : public QObject
{
    Q_OBJECT
public:
    CallPageLive(CallPageState& page, CallPageLiveDeps deps, QObject* parent = nullptr);

    // The canonical call id; empty before the call has one.
    QString key() const;
    void applySnapshot(const Json& snapshot);
    // Tells the presence when it changed (run on page changes).
    void syncFollow();
    bool transcriptOffered() const;
    // The transcript panel's session row key; none until the session's row key arrived.
    std::optional<QString> transcriptSession() const;
    const CallPageLiveDeps& deps() const { return _deps; }
    // The live state or the captions preference changed.
    void notifyLiveChanged() { Q_EMIT liveChanged(); }

Q_SIGNALS:
    void liveChanged();

private:
    CallPageState& _page;
    CallPageLiveDeps _deps;
    std::optional<std::pair<QString, std::pair<bool, bool>>> _told;
};

} // namespace tolvik
