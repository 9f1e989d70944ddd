#include "app_bootstrap/window/root_capture_hooks.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/state/state_container.h"
#include "services/meetings/meeting_capture_port.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Meeting capture that only counts the upcoming meetings it is told of.
class UpcomingMeetingsRecorder final : public MeetingCapturePort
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
    void rearmReminder() override { ++rearms; }
    void setChangeListener(std::function<void()>) override {}
    QCoro::Task<bool> hasPendingCapture(QString) override { co_return false; }
    QCoro::Task<void> showWorkspacePicker(QString, QWidget*) override { co_return; }
    void recordMeetingInPerson(QWidget*, std::optional<QString>, std::optional<QString>) override {}
    void pickOfferRoom(QWidget*) override {}
    bool isCapturing() const override { return false; }
    void stopCurrentSession() override {}
    QCoro::Task<void> pickRecordingToUpload() override { co_return; }
    void setUpcomingMeetings(const QList<CalendarMeetingItem>& meetings) override { told.append(meetings); }

    QList<QList<CalendarMeetingItem>> told;
    int rearms = 0;
};

// The shell hands the calendar's upcoming meetings to meeting capture, and a woken reminder reads
// the upcoming range again.
TEST(RootCaptureCalendar, UpcomingMeetingsReachCaptureAndAWakeReadsThemAgain)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);
    UpcomingMeetingsRecorder capture;
    RootCaptureHooks::Env env;
    env.port = &capture;
    RootCaptureHooks hooks(std::move(env));
    hooks.followCalendar(window.state());
    const auto reads = [&] {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/calendar/entries"), "GET").size();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return reads() == 1 && !window.state().read(upcomingCalendarProvider).state().loading; }));
    ASSERT_EQ(capture.told.size(), 1) << "told at once, and not again for the same empty list";
    EXPECT_TRUE(capture.told[0].isEmpty());

    const Instant start = process.clock().now().plusMillis(3600'000);
    devbackend::standInPutCalendarEntry(process.backend()->store(), ada.account().userId,
                                        Json{{"kind", "meeting"}, {"id", "m1"}, {"source", "google"},
                                             {"start_at", formatWireTime(start).toStdString()}});
    hooks.wakeMeetingReminder();
    EXPECT_EQ(capture.rearms, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return reads() == 2 && capture.told.size() == 2; }));
    ASSERT_EQ(capture.told[1].size(), 1);
    EXPECT_EQ(capture.told[1][0].id, QStringLiteral("m1"));
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(capture.told.size(), 2) << "one change, told once";
}

} // namespace
} // namespace tolvik
