#pragma once

#include "services/meetings/meeting_capture_port.h"

#include <QObject>
#include <QPointer>

namespace tolvik {

class HostChannels;
class MeetingCaptureService;
class MeetingLiveService;
class MeetingNotices;

// The process's meeting capture port: installed once, it forwards to the signed-in account's
// MeetingCaptureService (bound at each sign-in, let go at sign-out) and takes the host's events of
// "tolvik/mic_monitor" for it. The window's hooks and whether capture is available outlive the
// accounts and are handed to each one bound.
class AccountMeetingCapturePort final : public QObject, public MeetingCapturePort
{
public:
    static inline const QString kChannel = QStringLiteral("tolvik/mic_monitor");

    explicit AccountMeetingCapturePort(HostChannels& host);
    ~AccountMeetingCapturePort() override;

    // The account's service, its live notes (the small window's state, their notices) and its
    // notice cards from now on (starts it); null: none, and the host's events are dropped.
    void bind(MeetingCaptureService* service, MeetingLiveService* live = nullptr, MeetingNotices* notices = nullptr);
    MeetingCaptureService* bound() const;

    void setHooks(MeetingCaptureHooks hooks) override;
    void setPanels(MeetingCapturePanels panels) override { _panels = std::move(panels); }
    // Whether the browser extension is connected to this process's bridge, for every account.
    void setExtensionConnected(std::function<bool()> connected) { _extensionConnected = std::move(connected); }
    void setAvailable(bool available) override;
    void setNeverRecord(const QSet<QString>& bundleIds) override;
    void meetingEnded(const QString& sessionId) override;
    void teammateStartedRecording() override;
    void attachNotices(NoticeLookups lookups) override;
    void refreshNotices() override;
    bool holdsOffer() const override;
    std::optional<CaptureRecordingPlace> currentRecording() const override;
    // The small meeting window is on.
    bool liveNotesHome() const override;
    bool showsHome(const QString& roomId, const std::optional<QString>& threadId) const override;
    void setHomeShown(bool shown) override;
    void setStartCardAvailable(bool available) override;
    void setRemindBefore(bool remind) override;
    void rearmReminder() override;
    void setUpcomingMeetings(const QList<CalendarMeetingItem>& meetings) override;
    void setChangeListener(std::function<void()> listener) override;

    [[nodiscard]] QCoro::Task<bool> hasPendingCapture(QString recordingId) override;
    [[nodiscard]] QCoro::Task<void> showWorkspacePicker(QString recordingId, QWidget* context) override;
    // Records the room with the active workspace; a refused microphone is told through onNotice.
    void recordMeetingInPerson(QWidget* context, std::optional<QString> meetingId, std::optional<QString> title) override;
    void pickOfferRoom(QWidget* context) override;
    bool isCapturing() const override;
    void stopCurrentSession() override;
    [[nodiscard]] QCoro::Task<void> pickRecordingToUpload() override;
    void noteSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans) override;

private:
    void wire(MeetingCaptureService& service);
    void changed();

    HostChannels& _host;
    QPointer<MeetingCaptureService> _service;
    QPointer<MeetingLiveService> _live;
    QList<QMetaObject::Connection> _liveChanges;
    QPointer<MeetingNotices> _notices;
    MeetingCaptureHooks _hooks;
    MeetingCapturePanels _panels;
    std::optional<NoticeLookups> _lookups;
    std::optional<QSet<QString>> _neverRecord;
    std::optional<QList<CalendarMeetingItem>> _upcoming;
    bool _homeShown = false;
    bool _startCardAvailable = false;
    bool _remindBefore = true;
    std::function<void()> _changeListener;
    std::function<bool()> _extensionConnected;
    bool _available = false;
};

} // namespace tolvik
