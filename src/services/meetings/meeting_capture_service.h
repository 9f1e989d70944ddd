#pragma once

#include "models/calendar/calendar_item.h"
#include "models/meeting_capture/call_services.h"
#include "models/meeting_capture/capture_offer.h"
#include "models/meeting_capture/pending_capture.h"
#include "services/meetings/meeting_capture_api.h"
#include "services/meetings/meeting_capture_queue.h"
#include "services/meetings/meeting_capture_offers.h"
#include "services/meetings/meeting_capture_reminders.h"
#include "services/meetings/meeting_capture_seen_report.h"
#include "services/meetings/meeting_capture_notices.h"
#include "utils/async/alive_token.h"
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
    // Shows a banner of this device (the process's poster); none: notices are not shown.
    std::function<QCoro::Task<void>(int id, QString title, QString body, QString payload)> notices;
    // Puts one file to a signed address (uploadFileToSignedUrl by default).
    std::function<QCoro::Task<void>(QUrl url, QString filePath, QString contentType)> uploadTrack;
    // A host method on "tolvik/mic_monitor" with one text argument ("finalizeRecording").
    std::function<QCoro::Task<void>(QString method, QString argument)> invokeHost;
    // Any other method on "tolvik/mic_monitor": the host's answer, none on any failure or without a
    // host.
    std::function<QCoro::Task<std::optional<Json>>(QString method, Json arguments)> callHost;
    // The answer of `callHost`: none without a host or on any failure, which is logged.
    [[nodiscard]] QCoro::Task<std::optional<Json>> hostAnswer(QString method, Json arguments) const;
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

// The signed-in account's recorder of meetings held in other apps or in person: the live capture
// value, the host's events and stopping it through the installed port. Its other jobs are its parts:
// the upload queue and the library's list (`queue`), offers (`offers`), reminders before calendar
// meetings (`reminders`), seen reports (`seenReport`) and banners (`notices`).
class MeetingCaptureService final : public QObject
{
    Q_OBJECT

public:
    // How long quitting waits for the host to end the recording, then for its drain.
    static constexpr qint64 kQuitWaitMs = 15'000;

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

    // The extension's spans for a meeting being recorded in the browser.
    void addSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans);

    // Reads the library's list of recordings on this device again.
    void refreshOnDevice();

    // Signing out: the account's recording in progress is stopped and stays queued for it.
    void stopForSignOut();

    // The session's sign-out hook, let go with the service.
    void keepTeardownRemover(std::function<void()> remover) { _removeTeardown = std::move(remover); }

    // Records a meeting in person (the window's flow asks which); unset until the root view is.
    std::function<void()> onRecordInPerson;
    std::function<void()> onChanged;
    std::function<std::optional<QString>()> activeWorkspaceId;

    // The room (or the thread in it) in the main window.
    std::function<void(const QString& roomId, const std::optional<QString>& threadId)> onOpenRoom;

    // The small meeting window on the recording's room and thread.
    std::function<void(const QString& roomId, const std::optional<QString>& threadId)> onOpenMeetingWindow;

    // The host's live audio, for the live-notes owner.
    std::function<void(const Json& arguments)> onLiveAudio;

    // The live notes of the recording in progress: started once the backend's answer is decided and
    // names a session and a room, stopped when the recording ends.
    std::function<void(const QString& recordingId, const QString& roomId, const QString& sessionId)> onLiveNotesStart;
    std::function<void()> onLiveNotesStop;

    // Its parts, each with one job.
    MeetingCaptureQueue& queue() { return _queue; }
    MeetingCaptureOffers& offers() { return _offers; }
    MeetingCaptureReminders& reminders() { return _reminders; }
    MeetingCaptureSeenReport& seenReport() { return _seen; }
    MeetingCaptureNotices& notices() { return _notices; }

Q_SIGNALS:
    void liveCaptureChanged();
    void offerChanged();
    void remindedChanged();
    void recordingEnded(const tolvik::LiveCapture& capture);
    void stopRefused(const tolvik::LiveCapture& capture);
    void notificationTapped(const QString& payload);
    void onDeviceCapturesChanged();

private:
    Instant _now() const;
    void _clearRecording();
    [[nodiscard]] QCoro::Task<void> _sendCallServices(QList<CallService> services);
    [[nodiscard]] QCoro::Task<void> _refreshCallServices();
    std::optional<QString> _liveSessionId() const;
    void _keepAnswer(const QString& recordingId, const CaptureStartAnswer& answer);
    void _changed();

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
    MeetingCaptureQueueParts _parts;
    AliveToken _alive;
    std::function<void()> _removeTeardown;

    MeetingCaptureQueue _queue{*this, _parts, _alive.guard(),
                               [this](const QString& recordingId, const CaptureStartAnswer& answer) {
                                   _keepAnswer(recordingId, answer);
                               }};
    MeetingCaptureOffers _offers{*this, _parts, _appName, _alive.guard()};
    MeetingCaptureReminders _reminders{*this, _parts, _offers};
    MeetingCaptureSeenReport _seen{_parts, _live, [this](PendingCapture& record, const Json* speaking) {
                                       if (speaking)
                                           _queue.withNativeSpeaking(record, *speaking);
                                       _queue.store(record);
                                   }};
    MeetingCaptureNotices _notices{*this, _parts, _offers};
};

} // namespace tolvik
