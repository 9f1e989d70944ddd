#pragma once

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

private:
    CallPageState& _page;
    CallPageLiveDeps _deps;
    std::optional<std::pair<QString, std::pair<bool, bool>>> _told;
};

} // namespace tolvik
