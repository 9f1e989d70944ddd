#pragma once

#include "models/calendar/calendar_item.h"
#include "utils/installed_seam.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class MeetingCaptureService;
struct SpeakingSpan;

// Where the current recording belongs.
struct CaptureRecordingPlace
{
    QString recordingId;
    std::optional<QString> roomId;
    std::optional<QString> threadId;
};

// The four look-ups the capture notice cards ask the window for.
struct NoticeLookups
{
    std::function<std::optional<QString>(const QString& workspaceId)> workspaceName;
    // (id, name) to choose from; empty below two teams.
    std::function<QList<QPair<QString, QString>>(const QStringList& preferredOrder)> workspaces;
    std::function<QList<QPair<QString, QString>>(const QString& workspaceId)> rooms;
    std::function<std::optional<QString>(const QString& roomId)> roomName;
};

// What the capture services call back into the window; empty until the root view sets them.
struct MeetingCaptureHooks
{
    std::function<QCoro::Task<void>(QString recordingId)> onPickWorkspace;
    std::function<void(const QString& roomId, const std::optional<QString>& threadId)> onOpenRoom;
    std::function<void()> onRecordInPerson;
    std::function<void()> onPickOfferRoom;
    std::function<std::optional<QString>()> activeWorkspaceId;
    std::function<void(const QString& bundleId)> onNeverRecord;
    std::function<void(const QString& text)> onNotice;
    // Shows the main window and gives it focus.
    std::function<void()> onShowApp;
};

// The window's panels for the capture flows; a null context means the window's own.
struct MeetingCapturePanels
{
    std::function<QCoro::Task<void>(QWidget* context, MeetingCaptureService* service, QString recordingId)> showPicker;
    std::function<QCoro::Task<void>(QWidget* context, MeetingCaptureService* service)> pickOfferRoom;
    // The meeting's id and title when recording one from its entry (none: asked where it goes).
    std::function<QCoro::Task<void>(QWidget* context, MeetingCaptureService* service, std::optional<QString> meetingId,
                                    std::optional<QString> title)>
        recordInPerson;
    std::function<QCoro::Task<void>(QWidget* context, MeetingCaptureService* service)> pickUpload;
};

// Meeting capture (detection, recording, notice cards, reminders) as the root
// view feeds it. The capture feature installs it; none until then.
class MeetingCapturePort : public InstalledSeam<MeetingCapturePort>
{
public:
    virtual ~MeetingCapturePort() = default;

    virtual void setHooks(MeetingCaptureHooks hooks) = 0;
    // The window's panels; the default shows none.
    virtual void setPanels(MeetingCapturePanels panels) { Q_UNUSED(panels); }
    virtual void setAvailable(bool available) = 0;
    virtual void setNeverRecord(const QSet<QString>& bundleIds) = 0;
    // "meeting.capture.ended" (the session id, maybe empty) and "meeting.capture.started".
    virtual void meetingEnded(const QString& sessionId) = 0;
    virtual void teammateStartedRecording() = 0;
    virtual void attachNotices(NoticeLookups lookups) = 0;
    virtual void refreshNotices() = 0;
    virtual bool holdsOffer() const = 0;
    virtual std::optional<CaptureRecordingPlace> currentRecording() const = 0;
    // The live-notes home: whether it is set, and whether it shows this room and thread.
    virtual bool liveNotesHome() const = 0;
    virtual bool showsHome(const QString& roomId, const std::optional<QString>& threadId) const = 0;
    virtual void setHomeShown(bool shown) = 0;
    virtual void setStartCardAvailable(bool available) = 0;
    virtual void setRemindBefore(bool remind) = 0;
    virtual void rearmReminder() = 0;
    // Called on every change of the current recording or the live-notes home flag.
    virtual void setChangeListener(std::function<void()> listener) = 0;

    // The capture feature's own flows, shown over `context` (the window's navigator).
    // Whether the capture outbox holds a pending capture of that recording.
    [[nodiscard]] virtual QCoro::Task<bool> hasPendingCapture(QString recordingId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> showWorkspacePicker(QString recordingId, QWidget* context) = 0;
    // Asks which recording to make, unless it is the given meeting's; reports a refused microphone itself.
    virtual void recordMeetingInPerson(QWidget* context, std::optional<QString> meetingId, std::optional<QString> title) = 0;
    virtual void pickOfferRoom(QWidget* context) = 0;
    // A live capture, stopping it, and uploading a recording the user picks (may throw).
    virtual bool isCapturing() const = 0;
    virtual void stopCurrentSession() = 0;
    [[nodiscard]] virtual QCoro::Task<void> pickRecordingToUpload() = 0;
    // The meetings of the next seven days (the calendar's upcoming list), at once and on every
    // change, so reminders can be armed before them; the default arms none.
    virtual void setUpcomingMeetings(const QList<CalendarMeetingItem>& meetings) { Q_UNUSED(meetings); }
    // Speaker spans of a browser meeting: merged into the pending capture when
    // the recording is of that meeting; the default keeps none.
    virtual void noteSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans)
    {
        Q_UNUSED(meetingUrl);
        Q_UNUSED(spans);
    }
};

} // namespace tolvik
