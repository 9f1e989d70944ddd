#pragma once

#include "services/meetings/live_transcript_uplink.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatInboxRouter;
class MeetingCaptureService;
struct LiveListeningState;

// The meeting the small meeting window shows.
struct MeetingWindowHome
{
    QString roomId;
    std::optional<QString> threadId;

    bool operator==(const MeetingWindowHome&) const = default;
};

// The signed-in account's live notes of the recording in progress: one live session per recording
// that streams the host's audio, chunk by chunk and unchanged, to the backend's capture session
// over a LiveTranscriptUplink, follows the meeting's listening state from the room's call message,
// reconnects with a fixed backoff and gives up (with a notice) after six failed attempts in a row;
// the recording itself goes on. It also holds the small meeting window's wanted state.
class MeetingLiveService final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kGaveUpNotice = QStringLiteral(
        "Live notes stopped for this recording. It is still recorded, and its notes come after the call.");
    // Reconnects in a row before giving up.
    static constexpr int kMaxAttempts = 6;
    // An uplink open this long counts as healthy: its end starts the backoff over.
    static constexpr qint64 kHealthyUplinkMs = 30'000;

    using UplinkFactory =
        std::function<std::unique_ptr<LiveTranscriptUplink>(QString sessionId, LiveTranscriptUplink::Ended onEnded)>;

    struct Parts
    {
        MeetingCaptureService* capture = nullptr; // required: its live value, silencing, hooks
        ChatInboxRouter* inbox = nullptr;         // none: no room events are followed
        UplinkFactory makeUplink;                 // required
        // A call on "tolvik/mic_monitor": the host's answer, none on any failure. None: audio never
        // turns on.
        std::function<QCoro::Task<std::optional<Json>>(QString method, Json arguments)> invokeNative;
        Clock* clock = nullptr;         // required
        Scheduler* scheduler = nullptr; // required
        // Delay before attempt n (1-based); backoffMs when unset.
        std::function<qint64(int attempt)> backoff;
        // Asks the host to silence (or unsilence) the recording; the capture service's when unset.
        std::function<QCoro::Task<bool>(QString recordingId, bool silenced)> silenceRecording;
    };

    // What a test may read of the live session.
    struct SessionView
    {
        QString recordingId;
        QString sessionId;
        bool paused = false;
        bool off = false;
        bool refused = false;
        bool hasUplink = false;
        bool audioOn = false;
        int attempts = 0;
        bool retryPending = false;
    };

    explicit MeetingLiveService(Parts parts);
    ~MeetingLiveService() override;
    // The session's (made beside its MeetingCaptureService, whose live-notes hooks it takes).
    static MeetingLiveService& of(AccountSession& session);

    // 1, 2, 5, 10, 30 s, then 30 s for every later attempt.
    static qint64 backoffMs(int attempt);

    // Starts the live notes of a recording; the same recording and session again keeps the running
    // one (reviving it after a give-up); anything else stops the running one first.
    [[nodiscard]] QCoro::Task<void> start(QString recordingId, QString roomId, QString sessionId);
    [[nodiscard]] QCoro::Task<void> stop();
    // One host "liveAudio" event {"recordingId", "track", "pcm": bytes}.
    void handleNativeAudio(const Json& arguments);

    // The small window: on, and showing exactly that room and thread.
    bool showsHome(const QString& roomId, const std::optional<QString>& threadId) const;
    bool smallWindow() const { return _smallWindow; }
    void setSmallWindow(bool on);
    const std::optional<MeetingWindowHome>& windowHome() const { return _windowHome; }
    void setWindowHome(std::optional<MeetingWindowHome> home);
    int homeRequests() const { return _homeRequests; }
    // Shows that meeting in the small window: its home, the window on, one more request.
    void showInSmallWindow(const QString& roomId, const std::optional<QString>& threadId);

    std::optional<SessionView> session() const;
    const std::optional<QString>& silencedRecordingId() const { return _silencedRecordingId; }

    // A short notice that does not persist (the shell's snack bar).
    std::function<void(const QString& text)> onNotice;

Q_SIGNALS:
    void smallWindowChanged(bool on);
    void windowHomeChanged();
    void homeRequestsChanged(int requests);

private:
    struct LiveSession;
    using SessionRef = std::shared_ptr<LiveSession>;

    void _publish();
    [[nodiscard]] QCoro::Task<void> _open(SessionRef session);
    [[nodiscard]] QCoro::Task<bool> _audioOn(SessionRef session);
    void _audioOff(const SessionRef& session);
    void _close(const SessionRef& session);
    void _off(const SessionRef& session);
    [[nodiscard]] QCoro::Task<void> _revive(SessionRef session);
    void _ended(const SessionRef& session, const QString& reason);
    void _reconnect(const SessionRef& session);
    void _onRoomEvent(const SessionRef& session, const Json& data);
    void _follow(const SessionRef& session, const LiveListeningState& state);
    void _silence(const QString& recordingId, bool silenced);
    [[nodiscard]] QCoro::Task<void> _applySilence(QString recordingId, bool silenced);
    void _openLater(const SessionRef& session);
    void _stopLater();

    Parts _parts;
    QPointer<MeetingCaptureService> _capture;
    SessionRef _session;
    QMetaObject::Connection _roomEvents;
    std::optional<QString> _silencedRecordingId;
    bool _smallWindow = false;
    std::optional<MeetingWindowHome> _windowHome;
    int _homeRequests = 0;
    AliveToken _alive;
};

} // namespace tolvik
