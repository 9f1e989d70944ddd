#pragma once

#include "models/calendar/calendar_item.h"
#include "models/meeting_capture/call_services.h"
#include "models/meeting_capture/capture_offer.h"
#include "models/meeting_capture/pending_capture.h"
#include "services/meetings/meeting_capture_api.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class AccountSession;
class BackendApiException;
class LocalNotificationService;
class MeetingCaptureOutbox;
class Preferences;
struct SpeakingSpan;

// A meeting being recorded now.
struct LiveCapture
{
    QString recordingId;
    std::optional<QString> roomId;
    QString title;                  // the app name, then the recording's title; in person the given one
    QString kind = QStringLiteral("call"); // "call" or "in_person"
    std::optional<Instant> connectedAt; // none between start and connect
    std::optional<QString> workspaceId;
    bool needsPick = false;
    std::optional<QString> threadId;
    std::optional<QString> sessionId;
    QStringList options;
    bool listening = false;
    bool paused = false;
    std::optional<QString> notesDocumentId;
    std::optional<QString> problem;
    std::optional<QString> recordingBy;

    bool operator==(const LiveCapture&) const = default;
};

// What the upload queue works with; without an outbox the queue does nothing. With one, every
// member but `notices` and `invokeHost` is required.
struct MeetingCaptureQueueParts
{
    MeetingCaptureOutbox* outbox = nullptr; // the device's, shared by every account
    std::shared_ptr<const MeetingCaptureApi> api;
    QString userId; // the account whose captures this service sends
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    LocalNotificationService* notices = nullptr; // none: notices are not shown
    // Puts one file to a signed address (uploadFileToSignedUrl by default).
    std::function<QCoro::Task<void>(QUrl url, QString filePath, QString contentType)> uploadTrack;
    // A host method on "tolvik/mic_monitor" with one text argument ("finalizeRecording").
    std::function<QCoro::Task<void>(QString method, QString argument)> invokeHost;
    // Any other method on "tolvik/mic_monitor": the host's answer, none on any failure or without a
    // host.
    std::function<QCoro::Task<std::optional<Json>>(QString method, Json arguments)> callHost;
    // The browser extension's page (the configured one when unset) and the opener of web links
    // (openWebLink when unset).
    std::function<std::optional<QString>()> extensionUrl;
    std::function<bool(const QString& url)> openWebLink;
    // The device's preferences (the extension is offered once per installation); none: never offered.
    Preferences* preferences = nullptr;
    // The opener of outside links (openExternalLink when unset).
    std::function<bool(const QString& link)> openLink;
    // The chat room of a scheduled meeting (the scheduled-meeting service's); none when it has none.
    std::function<QCoro::Task<std::optional<QString>>(QString meetingId)> openMeetingRoom;
};

// One drain of the queue, which later callers join.
class MeetingCaptureDrainRun final : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

// The signed-in account's recorder of meetings held in other apps or in person: the live capture
// value, stopping it through the installed port, the taps on its banners, and the queue that moves
// each of the account's recordings from this device to the backend (start, hold for a pick,
// upload, finish, retry, remind and expire, recover after a crash).
class MeetingCaptureService final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kNoAudioNoticeId = 9110;
    static constexpr int kBrowserNoticeId = 9111;
    static constexpr int kExtensionNoticeId = 9112;
    static constexpr int kProblemNoticeId = 9113;
    // The device's outbox cannot be written, or its earlier list could not be moved.
    static constexpr int kStoreNoticeId = 9114;
    static constexpr qint64 kSeenPauseMs = 15'000;
    static inline const QString kOfferedExtensionKey = QStringLiteral("meeting_capture.offered_chrome_extension");
    static constexpr int kFirstRecordingNoticeId = 9200;
    static constexpr qint64 kHeldTidyMs = 3'600'000;
    static constexpr qint64 kHoldLimitSecs = 604'800;
    static constexpr qint64 kHoldWarnSecs = 518'400;
    // How long quitting waits for the host to end the recording, then for its drain.
    static constexpr qint64 kQuitWaitMs = 15'000;
    static inline const QString kPickPayloadPrefix = QStringLiteral("meeting_capture_pick:");

    MeetingCaptureService() : MeetingCaptureService(MeetingCaptureQueueParts{}) {}
    explicit MeetingCaptureService(MeetingCaptureQueueParts parts);
    ~MeetingCaptureService() override;
    // The session's (made in the services layer, src/services/session/account_services.cpp).
    static MeetingCaptureService& of(AccountSession& session);

    const std::optional<LiveCapture>& liveCapture() const { return _live; }
    void setLiveCapture(std::optional<LiveCapture> capture);
    // Stops the capture through the installed port; nothing without one.
    static void stopCurrentSession();
    // Who spoke in a meeting held in the browser; the installed port adds the
    // spans to the pending capture of that meeting when one is recording.
    static void noteSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans);

    // The host's events on "tolvik/mic_monitor"; unknown methods are ignored.
    [[nodiscard]] QCoro::Task<void> handleNativeCall(QString method, Json arguments);
    bool isCapturing() const { return _capturing; }
    // Once per session: the known apps to the host (the backend's list later), whether capture is
    // on, then the recordings a previous exit interrupted, then a drain.
    [[nodiscard]] QCoro::Task<void> initialize();
    // Whether capture is allowed for this user; tells the host, and drains when it turns on.
    void setAvailable(bool available);
    bool available() const { return _available; }
    // Stops the recording in progress: in person here, a call through the host.
    void stopSession();
    // The same, done once the stop has been asked for.
    [[nodiscard]] QCoro::Task<void> stopRecording();
    // Stops the recording and ends the backend capture for every participant; a refusal of that
    // reaches stopRefusals (the recording is stopped anyway).
    [[nodiscard]] QCoro::Task<void> stopForEveryone();
    // False unless that recording is live and the host silenced (or unsilenced) it.
    [[nodiscard]] QCoro::Task<bool> silenceRecording(QString recordingId, bool silenced);
    // Quitting: stops the recording, waits up to 15 s for its end and then up to 15 s for the drain
    // that sends it. Returns at once when nothing records.
    [[nodiscard]] QCoro::Task<void> stopForQuit();
    // "meeting.capture.ended": stops the recording when it belongs to that backend session.
    void meetingEnded(const QString& sessionId);
    // Opens the recording's room (in the main window, else the small meeting window); before the
    // backend names the room the request waits for it.
    void openMeeting(bool inMainWindow);
    // Recordings whose stop for everyone the backend refused, as they were live.
    const QList<LiveCapture>& stopRefusals() const { return _stopRefusals; }
    // The meeting apps in use: the built-in list until the backend's arrives.
    const QList<CallService>& callServices() const { return _callServices; }
    // The host draws the recording pill, so the call overlay draws none.
    static bool drawsNativePill() { return true; }

    // Records the room's microphone; false while anything records or when the host refuses.
    [[nodiscard]] QCoro::Task<bool> recordInPerson(std::optional<QString> meetingId, std::optional<QString> roomId,
                                                   std::optional<QString> title, std::optional<QString> workspaceId);
    [[nodiscard]] QCoro::Task<void> stopInPerson();
    // Each ended recording, as it was live.
    const QList<LiveCapture>& endedRecordings() const { return _endedRecordings; }
    // "Zoom · Mar 5, 3:07 pm", in the local zone.
    static QString meetingTitle(const QString& name, Instant time);
    // The record's spans as offsets from its connect time.
    static std::vector<Json> speakingOffsets(const PendingCapture& record) { return record.speakingEntries(); }
    // The extension's spans for a meeting being recorded in the browser.
    void addSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans);
    // A record from the host's details; none without ids, paths inside the recording's folder and
    // times.
    std::optional<PendingCapture> buildCapture(const Json& details);

    // Starts the backend capture of a live record. Refusals that end the recording discard it on the
    // host; a refused meeting or room is let go and the start made again; other failures are left
    // to the queue.
    [[nodiscard]] QCoro::Task<void> startLive(PendingCapture record);

    // "meeting_capture_pick:<...>" or "meeting_capture_add_extension".
    static bool handlesPayload(const QString& payload);
    // True when the payload is one of its banners'. A pick banner also calls onPickCapture; the
    // extension banner opens the extension's page, only as a web address.
    bool handleNotificationTap(const QString& payload);

    // The queue. Completes when the drain serving this call has ended (its error passed on).
    [[nodiscard]] QCoro::Task<void> drain();
    // The user's workspace for a recording; refusals other than "capture_moved" reach the caller.
    [[nodiscard]] QCoro::Task<void> pick(QString recordingId, QString workspaceId);
    // Queues a file the user picked; a failing copy reaches the caller and nothing is queued.
    [[nodiscard]] QCoro::Task<void> uploadRecording(QString filePath);
    // Deletes a recording of this account unless it is still recording.
    void remove(const QString& recordingId);
    void refreshOnDevice();
    // Once at start-up, before the first drain: recordings the process left in stage recording.
    [[nodiscard]] QCoro::Task<void> recoverInterrupted();
    // Signing out: the account's recording in progress is stopped and stays queued for it.
    void stopForSignOut();
    // The session's sign-out hook, let go with the service.
    void keepTeardownRemover(std::function<void()> remover) { _removeTeardown = std::move(remover); }

    // This account's record of that recording in the outbox, if any.
    std::optional<PendingCapture> ownCapture(const QString& recordingId) const;
    const QList<PendingCapture>& heldCaptures() const { return _held; }
    const QList<PendingCapture>& onDeviceCaptures() const { return _onDevice; }
    // The armed retry's delay; none when no retry is armed.
    std::optional<qint64> retryDelayMs() const { return _retryDelayMs; }
    bool heldTimerArmed() const { return _heldTimer.isActive(); }

    std::function<void(const QString& recordingId)> onPickCapture;
    // Records a meeting in person (the window's flow asks which); unset until the root view is.
    std::function<void()> onRecordInPerson;
    std::function<void()> onChanged;
    std::function<std::optional<QString>()> activeWorkspaceId;
    // The room (or the thread in it) in the main window.
    std::function<void(const QString& roomId, const std::optional<QString>& threadId)> onOpenRoom;
    // The small meeting window on the recording's room and thread.
    std::function<void(const QString& roomId, const std::optional<QString>& threadId)> onOpenMeetingWindow;
    // The host's offers ("captureDetected", "captureOfferEnded") and live audio, for the offer and
    // live-notes owners.
    std::function<void(const QString& method, const Json& arguments)> onOfferEvent;
    std::function<void(const Json& arguments)> onLiveAudio;
    // The live notes of the recording in progress: started once the backend's answer is decided and
    // names a session and a room, stopped when the recording ends.
    std::function<void(const QString& recordingId, const QString& roomId, const QString& sessionId)> onLiveNotesStart;
    std::function<void()> onLiveNotesStop;
    // The room choice for the current offer (the window's).
    std::function<void()> onPickOfferRoom;
    // Whether the browser extension holds a connection to the local bridge; unset reads as not.
    std::function<bool()> extensionConnected;
    // A never-record key the user added.
    std::function<void(const QString& key)> onNeverRecord;

    // Offers: a call the host detected, until it is started, dismissed or ends.
    const std::optional<CaptureOffer>& offer() const { return _offer; }
    // Records the current offer; false without one or when the host did not start.
    [[nodiscard]] QCoro::Task<bool> startOffer();
    // Drops the current offer and tells the host.
    [[nodiscard]] QCoro::Task<void> dismissOffer();
    void chooseOfferWorkspace(const QString& workspaceId);
    void chooseOfferRoom(const std::optional<QString>& roomId);
    // A choice made for the offer `offerId` (a panel may stay open while the offer goes or another
    // replaces it): applied, workspace first, only while that offer is current; false otherwise.
    bool chooseForOffer(const QString& offerId, const std::optional<QString>& workspaceId,
                        const std::optional<QString>& roomId);
    // Never record the offered app (its key reaches onNeverRecord), or the app of the recording.
    void neverRecordOffered();
    void neverRecordCurrent();
    // Whether the host named a never-record key for the app recording now.
    bool knowsNeverRecordKey() const { return _neverRecordKey && !_neverRecordKey->isEmpty(); }
    // The name of the app recording now, when it may be put on the never-record list.
    std::optional<QString> neverRecordAppName() const { return knowsNeverRecordKey() ? _appName : std::nullopt; }
    // The synced never-record list, sent to the host sorted.
    void setNeverRecord(const QSet<QString>& keys);
    // "meeting.capture.started": the offer is guessed again (a teammate may now record it).
    void teammateStartedRecording();

    // Reminders before calendar meetings.
    const std::optional<CalendarMeetingItem>& reminded() const { return _reminded; }
    static bool remindsBefore(const CalendarMeetingItem& meeting);
    void setUpcomingMeetings(const QList<CalendarMeetingItem>& meetings);
    void setRemindBeforeMeetings(bool remind);
    void setStartCardAvailable(bool available);
    void rearmReminder();
    void dismissReminder();
    [[nodiscard]] QCoro::Task<void> openReminded();
    // Opens the reminded meeting's link; with `arm` its next matching call records without asking.
    [[nodiscard]] QCoro::Task<bool> joinReminded(bool arm);
    bool reminderTimerArmed() const { return _reminderTimer.isActive(); }

    // Asks for a report of what was seen in the recorded call: one in flight, 15 s between them.
    void requestSeenReport();
    bool seenReportInFlight() const { return _seenInFlight; }

    // The ".caf" sibling of a ".m4a" path when it exists, else the path when it exists, else none.
    static std::optional<QString> trackFile(const QString& path);
    static QString contentTypeOf(const QString& path);
    static QString pickTitle(const PendingCapture& capture);
    // 9200 plus the low 15 bits of the FNV-1a hash of the UTF-8 id: stable across runs.
    static int idFor(const QString& recordingId);
    // The retry delay after `attempts` failures: 2^n minutes, at most 60.
    static qint64 retryDelayFor(int attempts);

Q_SIGNALS:
    void liveCaptureChanged();
    void offerChanged();
    void remindedChanged();
    void recordingEnded(const tolvik::LiveCapture& capture);
    void stopRefused(const tolvik::LiveCapture& capture);
    void notificationTapped(const QString& payload);
    void onDeviceCapturesChanged();

private:
    [[nodiscard]] QCoro::Task<void> _send();
    [[nodiscard]] QCoro::Task<void> _advance(PendingCapture capture);
    [[nodiscard]] QCoro::Task<CaptureStartAnswer> _start(const PendingCapture& capture);
    [[nodiscard]] QCoro::Task<void> _finish(const PendingCapture& capture, QStringList tracks);
    void _failed(const PendingCapture& capture, const BackendApiException& error);
    void _hold(const PendingCapture& capture, const CaptureStartAnswer& answer);
    void _tidyHeld();
    void _scheduleRetry();
    void _store(const PendingCapture& capture);
    void _drop(const QString& recordingId);
    void _show(int id, QString title, QString body, QString payload = {});
    void _publishLists();
    void _showStoreProblem();
    static PendingCapture _followMove(const PendingCapture& capture, const Json& details);
    QList<PendingCapture> _own() const;
    Instant _now() const;

    void _clearRecording();
    [[nodiscard]] QCoro::Task<void> _sendCallServices(QList<CallService> services);
    [[nodiscard]] QCoro::Task<void> _refreshCallServices();
    std::optional<QString> _liveSessionId() const;
    void _keepAnswer(const QString& recordingId, const CaptureStartAnswer& answer);
    void _withNativeSpeaking(PendingCapture& record, const Json& speaking) const;
    [[nodiscard]] QCoro::Task<std::optional<Json>> _invokeForResult(QString method, Json arguments);
    void _changed();

    void _setOffer(std::optional<CaptureOffer> offer);
    void _setReminded(std::optional<CalendarMeetingItem> meeting);
    void _offered(const Json& arguments);
    void _offerEnded(const Json& arguments);
    void _withArmedMeeting(CaptureOffer& offer);
    [[nodiscard]] QCoro::Task<void> _guessOffer(CaptureOffer offer);
    void _offerExtension(const PendingCapture& record);
    [[nodiscard]] QCoro::Task<bool> _openInBrowser(QString link, QString appName);
    bool _openLink(const QString& link) const;
    void _noteSeen(const QString& recordingId, const Json& arguments);
    [[nodiscard]] QCoro::Task<void> _sendSeen();
    void _seenDone();
    void _resetSeen();
    void _idleChanged();

    std::optional<LiveCapture> _live;
    QList<LiveCapture> _endedRecordings;
    QList<LiveCapture> _stopRefusals;
    QList<CallService> _callServices = CallServices::builtIn();
    std::optional<bool> _openWhenRoomKnown; // a waiting open request: in the main window or not
    QHash<QString, Json> _started; // the host's start details by recording id
    bool _capturing = false;
    bool _available = false;
    bool _inPerson = false;
    std::optional<QString> _appName;
    std::optional<QString> _neverRecordKey;
    std::optional<QString> _noAudioWarned;
    bool _accessibilityWarned = false;
    std::optional<QString> _recordingBy;
    std::optional<QString> _pendingMeetingId;
    MeetingCaptureQueueParts _parts;
    std::shared_ptr<MeetingCaptureDrainRun> _draining;
    bool _drainAgain = false;
    QList<PendingCapture> _held;
    QList<PendingCapture> _onDevice;
    TimerHandle _retryTimer;
    TimerHandle _heldTimer;
    std::optional<qint64> _retryDelayMs;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::function<void()> _removeTeardown;

    struct ArmedMeeting
    {
        QString link;
        QString meetingId;
        Instant until;
    };
    std::optional<CaptureOffer> _offer;
    std::optional<ArmedMeeting> _armedMeeting;
    std::optional<CalendarMeetingItem> _reminded;
    QList<CalendarMeetingItem> _upcoming;
    QSet<QString> _remindedKeys;
    bool _remindBeforeMeetings = true;
    bool _startCardAvailable = false;
    TimerHandle _reminderTimer;
    bool _wasIdle = true; // nothing live and no offer, as last seen
    bool _seenInFlight = false;
    TimerHandle _seenPause;
    bool _seenAgain = false;
    QHash<QString, QSet<QString>> _seenSent; // per capture session
    QSet<QString> _seenClosed;
};

} // namespace tolvik
