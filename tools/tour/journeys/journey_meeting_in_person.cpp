// A real in-person recording: the product's meeting recorder (GStreamer, the microphone a test
// tone) records from the calendar's Start meeting › In person and the "Record a meeting" panel's
// Start; the meeting pill floats with its clock and is stopped by its square; the recording goes
// up to the stand-in (its microphone track counted as uploaded, the capture finished, a room made
// for its notes), is listed under the Library's Meetings within 10 s and its row opens that room.
// It records six seconds; TOLVIK_TOUR_IN_PERSON_SECONDS records longer (a minute: 60).
#include "meeting_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "screens/meetings/library_meetings_view.h"
#include "store.h"
#include "widgets/common/keyed_list.h"
#include "widgets/meetings/meeting_recording_pill.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

QCoro::Task<bool> journeyMeetingInPerson(TourContext& context)
{
    const QString journey = QStringLiteral("meeting-in-person");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.backend || context.workspaceId.isEmpty())
        co_return tourFail(context, journey, journey, QStringLiteral("no main window, stand-in or demo workspace"));
    auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(activate);
    const QStringList answeredBefore = context.transport->answered();

    // The calendar's Start meeting, then In person.
    tourPrint(QStringLiteral("   opened /calendar ") + tourOpen(*root, QStringLiteral("/calendar")));
    auto start = journeyInPersonPress(context, journey, window, QStringLiteral("calendar-start-meeting"),
                                      journey + QStringLiteral("-calendar"), QStringLiteral("the calendar shows no Start meeting"));
    if (!co_await std::move(start))
        co_return false;
    auto inPerson = journeyInPersonPress(context, journey, window, QStringLiteral("startMeetingInPerson"),
                                         journey + QStringLiteral("-options"),
                                         QStringLiteral("Start meeting offers no In person (no meeting recorder?)"));
    if (!co_await std::move(inPerson))
        co_return false;
    // "Record a meeting": the demo workspace, a new room; Start.
    auto begin = journeyInPersonPress(context, journey, window, QStringLiteral("record-choice-start"),
                                      journey + QStringLiteral("-choice"), QStringLiteral("In person did not ask where the recording goes"));
    if (!co_await std::move(begin))
        co_return false;

    // The meeting pill floats with its clock running while the tone is recorded.
    auto recording = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-pill"),
        [] {
            tolvik::MeetingRecordingPill* pill = journeyInPersonPill();
            return pill && !pill->clockText().isEmpty();
        },
        QStringLiteral("no meeting pill with a running clock"));
    if (!co_await std::move(recording))
        co_return false;
    bool asked = false;
    const int seconds = std::max(6, qEnvironmentVariableIntValue("TOLVIK_TOUR_IN_PERSON_SECONDS", &asked));
    // The pill's clock reads m:ss.
    const QString until = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const auto clockSeconds = [](const QString& clock) {
        const QStringList parts = clock.split(QLatin1Char(':'));
        return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
    };
    const bool recorded = co_await tourWaitUntil(
        [seconds, clockSeconds] {
            tolvik::MeetingRecordingPill* pill = journeyInPersonPill();
            return pill && clockSeconds(pill->clockText()) >= seconds;
        },
        (seconds + 14) * 1000);
    tolvik::MeetingRecordingPill* pill = journeyInPersonPill();
    if (!recorded || !pill)
        co_return tourFail(context, journey, journey + QStringLiteral("-pill"), QStringLiteral("the pill's clock did not reach ") + until);
    tourPrint(QStringLiteral("   recording \"%1\" at %2; stopping it from the pill").arg(pill->title(), pill->clockText()));
    journeyInPersonClick(pill, pill->stopArea().center().toPoint());
    if (!co_await tourWaitUntil([] { return journeyInPersonPill() == nullptr; }, 10000))
        co_return tourFail(context, journey, journey + QStringLiteral("-stopped"), QStringLiteral("the pill stayed after its stop"));

    // Uploaded: the stand-in's capture finished with its microphone track, its notes in a new room.
    std::optional<QString> sessionId;
    std::string roomId;
    const auto stored = [&context, &sessionId, &roomId, answeredBefore] {
        sessionId = journeyInPersonFinished(context, answeredBefore);
        if (!sessionId)
            return false;
        const tolvik::Json session =
            context.backend->store().metaJson(QStringLiteral("meeting_capture_session:") + *sessionId, tolvik::Json());
        if (!session.is_object() || session.value("workspace_id", std::string()) != context.workspaceId.toStdString())
            return false;
        bool uploaded = false;
        for (const tolvik::Json& capture : session.value("captures", tolvik::Json::array()))
            if (capture.is_object() && capture.value("finished", false))
                for (const tolvik::Json& track : capture.value("uploaded", tolvik::Json::array()))
                    uploaded = uploaded || track == "mic";
        roomId = session.value("room_id", tolvik::Json()).is_string() ? session["room_id"].get<std::string>() : std::string();
        return uploaded && !roomId.empty() && context.backend->store().room(QString::fromStdString(roomId));
    };
    if (!co_await tourWaitUntil(stored, 30000))
        co_return tourFail(context, journey, journey + QStringLiteral("-uploaded"),
                           sessionId ? QStringLiteral("the stand-in's capture %1 has no uploaded microphone track or no room").arg(*sessionId)
                                     : QStringLiteral("the app never finished a capture at the stand-in"));
    tourPrint(QStringLiteral("   the stand-in finished capture %1 with its microphone track, notes in room %2")
                  .arg(*sessionId, QString::fromStdString(roomId)));

    // Within 10 s it is one of the Library's meetings, and its row opens its room.
    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    tourRestPointer();
    const QString sectionKey = QStringLiteral("section:meetings");
    QPointer<QWidget> section;
    auto sidebar = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-library"),
        [window, sectionKey, &section] {
            for (auto* shown : window->findChildren<tolvik::DocumentsSecondarySidebar*>())
                if (shown->isVisible() && shown->keys().contains(sectionKey)) {
                    shown->list()->scrollToKey(sectionKey);
                    section = shown->list()->rowForKey(sectionKey);
                    return section && section->isVisible();
                }
            return false;
        },
        QStringLiteral("the Library sidebar never listed Meetings"));
    if (!co_await std::move(sidebar) || !section)
        co_return false;
    journeyInPersonClick(section);
    const QString meetingKey = QStringLiteral("meeting:") + *sessionId;
    QPointer<QWidget> row;
    auto filed = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-filed"),
        [window, meetingKey, &row] {
            for (auto* view : window->findChildren<tolvik::LibraryMeetingsView*>())
                if (view->isVisible() && view->rowKeys().contains(meetingKey)) {
                    view->list()->scrollToKey(meetingKey);
                    row = view->list()->rowForKey(meetingKey);
                    return row && row->isVisible();
                }
            return false;
        },
        QStringLiteral("the recording is not among the Library's meetings"));
    if (!co_await std::move(filed) || !row)
        co_return false;
    journeyInPersonClick(row);
    const QString room = QString::fromStdString(roomId);
    auto opened = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-room"),
        [state, room] {
            const std::optional<tolvik::ChatRoom> selected = state->read(tolvik::selectedChatProvider).state();
            return selected && selected->id == room;
        },
        QStringLiteral("the recording's row did not open its room"));
    co_return co_await std::move(opened);
}
