#pragma once

#include "platform/linux/meeting_host/meeting_recorder.h"
#include "platform/linux/meeting_host/recording_stream_watch.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HostChannels;
class MeetingCallDetector;

using Json = nlohmann::ordered_json;

// A meeting app the app told us about ("setCallServices").
struct MeetingCallService
{
    QString id;
    QString name;
    QStringList tabPatterns;
    QStringList titlePatterns;
};

// A call another app started, as detection found it.
struct DetectedMeetingCall
{
    QString appName;
    QString bundleId;
    QString neverRecordKey;
    QString meetingUrl; // empty: none known
    QString callType;   // "web_meeting" for a browser tab, else empty
    qint64 pid = 0;     // the process whose windows' titles are read while recording; 0: none
};

// The Linux end of "tolvik/mic_monitor": one per process, owned by the composition root. It
// answers the app's control calls, keeps the offers detection made and the one recording in
// progress, and tells the app what happens through HostChannels::callApp. Files are written and
// deleted only inside "<recordingsRoot>/<recordingId>" for ids that are safe file names.
class MeetingHost final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChannel = QStringLiteral("tolvik/mic_monitor");
    static inline const QString kMicFile = QStringLiteral("mic.m4a");
    static inline const QString kSystemFile = QStringLiteral("system.m4a");
    // How often a recorded call's window titles are read.
    static constexpr qint64 kTitleLookMs = 5'000;

    struct Parts
    {
        HostChannels* channels = nullptr;
        Clock* clock = nullptr;
        QString recordingsRoot;
        // Runs the look at a recorded call's window titles; unset: the clock's own scheduler is
        // not used and titles are only what noteWindowText() is told.
        Scheduler* scheduler = nullptr;
        // None: nothing can be recorded here (no sound server or no pipeline in this build).
        std::unique_ptr<MeetingRecorder> recorder;
        // The sound server's recording streams; none: calls in other apps are not detected.
        std::unique_ptr<RecordingStreamWatch> streams;
        // The titles of a process's windows; unset: they cannot be read here (Wayland).
        std::function<QStringList(qint64 pid)> windowTitles;
        // Opens an http/https link in the browser; unset: openWebLink.
        std::function<bool(const QString& url)> openLink;
    };

    explicit MeetingHost(Parts parts, QObject* parent = nullptr);
    ~MeetingHost() override;

    // Answers "tolvik/mic_monitor" on the channels (replacing whatever answered before).
    void install();
    [[nodiscard]] QCoro::Task<Json> handle(QString method, Json args);

    // Detection's side. A call becomes an offer ("captureDetected") unless capture is off or its
    // never-record key is listed; the answer is the offer id.
    std::optional<QString> offerCall(const DetectedMeetingCall& call);
    // The call went away before it was recorded ("captureOfferEnded").
    void endOffer(const QString& offerId);
    // A window title seen while recording ("captureSeen" at most every 15 s).
    void noteWindowText(const QString& text);
    // A browser call that cannot be told apart from other tabs here.
    void noteBrowserNeedsAccessibility(const QString& appName);

    bool enabled() const { return _enabled; }
    // Whether anything can be recorded now: a pipeline and a sound server.
    bool canRecord() const;
    // The sound server's recording streams, for others that watch the microphone; none without.
    RecordingStreamWatch* streams() const { return _parts.streams.get(); }
    const QList<MeetingCallService>& callServices() const { return _callServices; }
    bool neverRecords(const QString& key) const { return _neverRecord.contains(key); }
    std::optional<QString> recordingId() const;

private:
    struct Offer
    {
        DetectedMeetingCall call;
    };
    struct Current
    {
        QString recordingId;
        QString folder;
        bool inPerson = false;
        Json started; // captureStarted's details
        std::unique_ptr<MeetingRecording> recording;
        QStringList windowText;
        std::optional<qint64> lastSeenMicros;
        bool stopping = false;
        TimerHandle titleLook;
    };

    Json startOffered(const Json& args);
    Json inPersonStart(const Json& args);
    QCoro::Task<Json> stopCurrent(bool inPerson);
    QCoro::Task<Json> discard(Json args);
    // Ends the current recording's files; the recording once they are complete, none when the
    // host went meanwhile.
    QCoro::Task<std::shared_ptr<Current>> endCurrent();
    QCoro::Task<Json> finalize(Json args);
    Json silence(const Json& args);
    Json liveAudio(const Json& args);
    void setEnabled(bool enabled);
    void setNeverRecord(const Json& keys);
    void setCallServices(const Json& list);

    // "<root>/<id>" when the id is a safe file name; none otherwise.
    std::optional<QString> folderFor(const QString& recordingId) const;
    // The recording id of a folder that is exactly "<root>/<safe id>" (links resolved).
    std::optional<QString> idOfFolder(const QString& folder) const;
    bool startRecording(const QString& recordingId, const QString& folder, bool inPerson, QString* problem);
    void lookAtTitles(qint64 pid);
    void noteServer(bool up);
    MeetingRecordingEvents eventsFor(const QString& recordingId);
    void send(const QString& method, Json args);
    QString now() const;

    Parts _parts;
    bool _enabled = false;
    QList<MeetingCallService> _callServices;
    QSet<QString> _neverRecord;
    QHash<QString, Offer> _offers;
    std::unique_ptr<Current> _current;
    std::unique_ptr<MeetingCallDetector> _detector;
    bool _toldNoServer = false;
    AliveToken _alive;
};

} // namespace tolvik
