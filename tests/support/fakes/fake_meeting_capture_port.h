// A meeting capture that records the calls made to it, and its installation for a scope.
#pragma once

#include "services/meetings/meeting_capture_port.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <stdexcept>

namespace tolvik::test {

class FakeMeetingCapturePort final : public MeetingCapturePort
{
public:
    void setHooks(MeetingCaptureHooks) override {}
    void setAvailable(bool) override {}
    void setNeverRecord(const QSet<QString>&) override {}
    void meetingEnded(const QString&) override {}
    void teammateStartedRecording() override {}
    void attachNotices(NoticeLookups) override {}
    void refreshNotices() override {}
    bool holdsOffer() const override { return false; }
    std::optional<CaptureRecordingPlace> currentRecording() const override { return std::nullopt; }
    bool liveNotesHome() const override { return false; }
    bool showsHome(const QString&, const std::optional<QString>&) const override { return false; }
    void setHomeShown(bool) override {}
    void setStartCardAvailable(bool) override {}
    void setRemindBefore(bool) override {}
    void rearmReminder() override {}
    void setChangeListener(std::function<void()>) override {}
    QCoro::Task<bool> hasPendingCapture(QString) override { co_return false; }
    QCoro::Task<void> showWorkspacePicker(QString, QWidget*) override { co_return; }
    void recordMeetingInPerson(QWidget* context, std::optional<QString> meetingId, std::optional<QString> title) override
    {
        QString call = context ? QStringLiteral("in person") : QStringLiteral("in person nowhere");
        if (meetingId)
            call += u' ' + *meetingId;
        if (title)
            call += QStringLiteral(" \"") + *title + u'"';
        calls.append(call);
    }
    void pickOfferRoom(QWidget*) override {}
    bool isCapturing() const override { return capturing; }
    void stopCurrentSession() override
    {
        calls.append("stop");
        capturing = false;
    }
    QCoro::Task<void> pickRecordingToUpload() override
    {
        calls.append("upload");
        if (refuseUpload)
            throw std::runtime_error("no such file");
        co_return;
    }

    bool capturing = false;
    bool refuseUpload = false;
    QStringList calls;
};

struct InstalledMeetingCapture
{
    explicit InstalledMeetingCapture(MeetingCapturePort* port) : before(MeetingCapturePort::installed())
    {
        MeetingCapturePort::install(port);
    }
    ~InstalledMeetingCapture() { MeetingCapturePort::install(before); }

    MeetingCapturePort* before;
};

} // namespace tolvik::test
