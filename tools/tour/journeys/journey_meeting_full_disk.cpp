// A meeting recorded in person while the disk fills: the home (every file of the app, the
// recordings among them) is a small disk of its own (TourJourney::smallDiskBytes), and the
// product's recorder records a test tone. Once the disk is full the recording ends by itself (its
// pill goes) with the full disk as its problem and a notice saying so (posted: the tour's desktop
// has no notification server to show it), what it recorded before goes up to the stand-in
// (its microphone track uploaded, the capture finished), the app still answers and, once there is
// room again, records the next meeting. What the app logs while the disk is full is what a full
// disk is; any other warning still fails a strict run.
#include "meeting_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "services/meetings/meeting_capture_notices.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "utils/prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kMeetingFullDiskJourney = QStringLiteral("meeting-full-disk");

// The stand-in finished the capture with its microphone track uploaded.
bool meetingFullDiskUploaded(TourContext& context, const QString& sessionId)
{
    const tolvik::Json session =
        context.backend->store().metaJson(QStringLiteral("meeting_capture_session:") + sessionId, tolvik::Json());
    if (!session.is_object())
        return false;
    for (const tolvik::Json& capture : session.value("captures", tolvik::Json::array()))
        if (capture.is_object() && capture.value("finished", false))
            for (const tolvik::Json& track : capture.value("uploaded", tolvik::Json::array()))
                if (track == "mic")
                    return true;
    return false;
}

// Calendar › Start meeting › In person › Start, then the pill's clock at `seconds`.
QCoro::Task<bool> meetingFullDiskRecord(TourContext& context, QPointer<QWidget> window, QString step, int seconds)
{
    tolvik::TolvikApp* root = tourRootView(context);
    tourPrint(QStringLiteral("   opened /calendar ") + tourOpen(*root, QStringLiteral("/calendar")));
    auto start = journeyInPersonPress(context, kMeetingFullDiskJourney, window, QStringLiteral("calendar-start-meeting"),
                                      step + QStringLiteral("-calendar"), QStringLiteral("the calendar shows no Start meeting"));
    if (!co_await std::move(start))
        co_return false;
    auto inPerson = journeyInPersonPress(context, kMeetingFullDiskJourney, window, QStringLiteral("startMeetingInPerson"),
                                         step + QStringLiteral("-options"),
                                         QStringLiteral("Start meeting offers no In person (no meeting recorder?)"));
    if (!co_await std::move(inPerson))
        co_return false;
    auto begin = journeyInPersonPress(context, kMeetingFullDiskJourney, window, QStringLiteral("record-choice-start"),
                                      step + QStringLiteral("-choice"), QStringLiteral("In person did not ask where the recording goes"));
    if (!co_await std::move(begin))
        co_return false;
    const auto clockAt = [seconds] {
        tolvik::MeetingRecordingPill* pill = journeyInPersonPill();
        const QStringList parts = pill ? pill->clockText().split(QLatin1Char(':')) : QStringList();
        return parts.size() == 2 && parts[0].toInt() * 60 + parts[1].toInt() >= seconds;
    };
    if (!co_await tourWaitUntil(clockAt, (seconds + 20) * 1000))
        co_return tourFail(context, kMeetingFullDiskJourney, step + QStringLiteral("-pill"),
                           QStringLiteral("no meeting pill whose clock reached %1 s").arg(seconds));
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyMeetingFullDisk(TourContext& context)
{
    const QString journey = kMeetingFullDiskJourney;
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::AccountSession* session = state ? tolvik::sessionOf(*state) : nullptr;
    if (qEnvironmentVariableIsEmpty("TOLVIK_TOUR_SMALL_DISK") || !window || !state || !session || !context.backend
        || context.workspaceId.isEmpty())
        co_return tourFail(context, journey, journey,
                           QStringLiteral("the home is not on a small disk of its own, or no window, session or demo workspace"));
    auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(activate);
    QPointer<tolvik::MeetingCaptureService> capture(&tolvik::MeetingCaptureService::of(*session));
    const QStringList answeredBefore = context.transport->answered();

    auto recording = meetingFullDiskRecord(context, window, journey, 3);
    if (!co_await std::move(recording))
        co_return false;
    const QString filler = QDir::home().filePath(QStringLiteral(".filler"));
    if (!tourFillDisk(filler))
        co_return tourFail(context, journey, journey + QStringLiteral("-fill"), QStringLiteral("the home's disk did not fill"));
    tourPrint(QStringLiteral("   the disk is full (%1 MiB of filler)").arg(QFileInfo(filler).size() >> 20));

    // The recording ends by itself, its problem the full disk.
    if (!co_await tourWaitUntil([] { return journeyInPersonPill() == nullptr; }, 30000))
        co_return tourFail(context, journey, journey + QStringLiteral("-ended"),
                           QStringLiteral("the recording went on with the disk full (its pill stayed)"));
    if (!capture || capture->endedRecordings().isEmpty()
        || capture->endedRecordings().last().problem != std::optional<QString>(QStringLiteral("disk_full")))
        co_return tourFail(context, journey, journey + QStringLiteral("-ended"),
                           QStringLiteral("the recording ended without the full disk as its problem"));
    tourPrint(QStringLiteral("   the recording ended by itself: the disk is full"));

    // What it recorded goes up, the disk still full: reading the tracks needs no room.
    std::optional<QString> sessionId;
    auto wentUp = [&context, &sessionId, answeredBefore] {
        sessionId = journeyInPersonFinished(context, answeredBefore);
        return sessionId && meetingFullDiskUploaded(context, *sessionId);
    };
    const bool uploaded = co_await tourWaitUntil(std::move(wentUp), 60000);
    const QStringList posted = tourTakeFullDiskWarnings(context, journey + QStringLiteral("-full"));
    const QString recordingId = capture ? capture->endedRecordings().last().recordingId : QString();
    if (!posted.contains(QString::number(tolvik::MeetingCaptureNotices::idFor(recordingId))))
        co_return tourFail(context, journey, journey + QStringLiteral("-told"),
                           QStringLiteral("no notice said the recording stopped for the full disk"));
    if (!uploaded)
        co_return tourFail(context, journey, journey + QStringLiteral("-uploaded"),
                           sessionId ? QStringLiteral("the stand-in's capture %1 has no uploaded microphone track").arg(*sessionId)
                                     : QStringLiteral("the app never finished the capture at the stand-in"));
    tourPrint(QStringLiteral("   the stand-in finished capture %1 with its microphone track").arg(*sessionId));

    // Room again: the app still answers, and the next meeting records.
    if (!QFile::remove(filler))
        co_return tourFail(context, journey, journey + QStringLiteral("-room"), QStringLiteral("the filler did not go"));
    // Writes still under way when the room came back end first: what they log is the full disk's.
    tolvik::Preferences::instance().flush();
    auto settled = tourSettle(context);
    co_await std::move(settled);
    tourTakeFullDiskWarnings(context, journey + QStringLiteral("-room"));
    auto again = meetingFullDiskRecord(context, window, journey + QStringLiteral("-again"), 2);
    if (!co_await std::move(again))
        co_return false;
    tolvik::MeetingRecordingPill* pill = journeyInPersonPill();
    if (!pill)
        co_return tourFail(context, journey, journey + QStringLiteral("-again"), QStringLiteral("the second recording's pill went"));
    journeyInPersonClick(pill, pill->stopArea().center().toPoint());
    if (!co_await tourWaitUntil([] { return journeyInPersonPill() == nullptr; }, 10000))
        co_return tourFail(context, journey, journey + QStringLiteral("-again"), QStringLiteral("the pill stayed after its stop"));
    if (capture && !capture->endedRecordings().isEmpty() && capture->endedRecordings().last().problem)
        co_return tourFail(context, journey, journey + QStringLiteral("-again"),
                           QStringLiteral("the recording made with room again ended with a problem: ")
                               + *capture->endedRecordings().last().problem);
    co_return true;
}
