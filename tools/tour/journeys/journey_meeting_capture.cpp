// A meeting recorded on this device and held for a workspace: the Library's Meetings row opens the
// meetings view, where the held recording leads the rows; its Pick opens the capture picker, the
// demo workspace is picked, and the recording goes up to the stand-in (started there, its track put,
// finished) and leaves the on-device rows. Every press is a mouse click on the control.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "screens/meetings/library_meetings_view.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "store.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/meeting_capture/meeting_rows.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

namespace {

const QString kMeetingCaptureSection = QStringLiteral("section:meetings");

tolvik::DocumentsSecondarySidebar* journeyCaptureSidebar(QWidget* window)
{
    if (!window)
        return nullptr;
    for (auto* sidebar : window->findChildren<tolvik::DocumentsSecondarySidebar*>())
        if (sidebar->isVisible())
            return sidebar;
    return nullptr;
}

tolvik::LibraryMeetingsView* journeyCaptureView(QWidget* window)
{
    if (!window)
        return nullptr;
    for (auto* view : window->findChildren<tolvik::LibraryMeetingsView*>())
        if (view->isVisible())
            return view;
    return nullptr;
}

// The shown control of that name in the main window or in a window over it.
QWidget* journeyCaptureControl(QWidget* window, const QString& name)
{
    if (QWidget* found = window ? tourVisibleChild(window, name) : nullptr)
        return found;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible())
            if (QWidget* found = tourVisibleChild(top, name))
                return found;
    return nullptr;
}

void journeyCaptureClick(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A call recorded in Zoom that ended five minutes ago, its microphone track on disk, held until a
// workspace is picked.
std::optional<tolvik::PendingCapture> journeyCaptureSeed(tolvik::MeetingCaptureOutbox& outbox, const QString& userId,
                                                         const QString& workspaceId)
{
    const QString recordingId = QStringLiteral("tour-held-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<QString> folder = outbox.folderFor(recordingId);
    if (!folder)
        return std::nullopt;
    const QString mic = *folder + QStringLiteral("/mic.m4a");
    QFile file(mic);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, '\x5a')) != 4096)
        return std::nullopt;
    file.close();
    const tolvik::Instant now = tolvik::Clock::instance().now();
    tolvik::PendingCapture capture;
    capture.recordingId = recordingId;
    capture.captureKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    capture.appName = QStringLiteral("Zoom");
    capture.kind = QStringLiteral("call");
    capture.title = QStringLiteral("Design review");
    capture.micPath = mic;
    capture.connectedAt = now.plusMillis(-35 * 60 * 1000);
    capture.endedAt = now.plusMillis(-5 * 60 * 1000);
    capture.stage = tolvik::CaptureStage::held;
    capture.heldSince = now.plusMillis(-5 * 60 * 1000);
    capture.guess = workspaceId;
    capture.userId = userId;
    outbox.put(capture);
    return capture;
}

} // namespace

QCoro::Task<bool> journeyMeetingCapture(TourContext& context)
{
    const QString journey = QStringLiteral("meeting-capture");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::AccountSession* session = state ? tolvik::sessionOf(*state) : nullptr;
    tolvik::MeetingCaptureOutbox* outbox = state && state->process() ? state->process()->captureOutbox : nullptr;
    if (!root || !window || !session || !outbox || context.workspaceId.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("meeting-capture"),
                           QStringLiteral("no main window, session, capture outbox or demo workspace"));
    auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(activate);

    tolvik::MeetingCaptureService& capture = tolvik::MeetingCaptureService::of(*session);
    auto ready = outbox->ready();
    co_await std::move(ready);
    const std::optional<tolvik::PendingCapture> seeded = journeyCaptureSeed(*outbox, session->userId(), context.workspaceId);
    if (!seeded)
        co_return tourFail(context, journey, QStringLiteral("meeting-capture-seed"),
                           QStringLiteral("the held recording could not be written"));
    capture.refreshOnDevice();
    const QString deviceKey = QStringLiteral("device:") + seeded->recordingId;

    // The Library's Meetings row, clicked in the sidebar.
    tourPrint(QStringLiteral("   opened /documents ") + tourOpen(*root, QStringLiteral("/documents")));
    tourRestPointer();
    QPointer<QWidget> meetingsRow;
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-capture-library"),
        [window, &meetingsRow] {
            tolvik::DocumentsSecondarySidebar* sidebar = journeyCaptureSidebar(window);
            if (!sidebar || !sidebar->keys().contains(kMeetingCaptureSection))
                return false;
            sidebar->list()->scrollToKey(kMeetingCaptureSection);
            meetingsRow = sidebar->list()->rowForKey(kMeetingCaptureSection);
            return meetingsRow && meetingsRow->isVisible();
        },
        QStringLiteral("the Library sidebar never listed Meetings"));
    if (!co_await std::move(listed) || !meetingsRow)
        co_return false;
    journeyCaptureClick(meetingsRow);

    // The held recording leads the rows, with its Pick.
    QPointer<tolvik::AppButton> pick;
    auto held = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-capture-held"),
        [window, deviceKey, &pick] {
            tolvik::LibraryMeetingsView* view = journeyCaptureView(window);
            if (!view || view->rowKeys().value(0) != deviceKey)
                return false;
            auto* row = qobject_cast<tolvik::OnDeviceRowView*>(view->list()->rowForKey(deviceKey));
            pick = row ? row->pickButton() : nullptr;
            return pick && pick->isVisible();
        },
        QStringLiteral("the meetings view never led with the held recording and its Pick"));
    if (!co_await std::move(held) || !pick)
        co_return false;
    journeyCaptureClick(pick);

    // The capture picker, with the demo workspace offered.
    const QString choiceName = QStringLiteral("capture-pick-") + context.workspaceId;
    QPointer<QWidget> choice;
    auto picker = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-capture-picker"),
        [window, choiceName, &choice] {
            choice = journeyCaptureControl(window, choiceName);
            return !choice.isNull();
        },
        QStringLiteral("Pick never showed the capture picker with the demo workspace"));
    if (!co_await std::move(picker) || !choice)
        co_return false;
    journeyCaptureClick(choice);

    // Sent: gone from the outbox and from the on-device rows; the stand-in's session was started in
    // the demo workspace and its capture finished.
    std::optional<QString> sessionId;
    auto sent = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-capture-sent"),
        [window, outbox, deviceKey, id = seeded->recordingId, &sessionId] {
            if (const std::optional<tolvik::PendingCapture> stored = outbox->find(id)) {
                if (stored->sessionId)
                    sessionId = stored->sessionId;
                return false;
            }
            tolvik::LibraryMeetingsView* view = journeyCaptureView(window);
            return view && !view->rowKeys().contains(deviceKey);
        },
        QStringLiteral("the held recording never left the on-device rows"));
    if (!co_await std::move(sent))
        co_return false;
    if (QFile::exists(seeded->micPath))
        co_return tourFail(context, journey, QStringLiteral("meeting-capture-files"),
                           QStringLiteral("the sent recording's track is still on disk"));
    // The finish the app sent names the stand-in's session; that session must hold the recording's
    // capture, finished, in the demo workspace.
    static const QRegularExpression finishPath(QStringLiteral("^POST .*/api/v1/meetings/captures/([^/?]+)/finish"));
    for (const QString& line : context.transport->answered())
        if (const QRegularExpressionMatch match = finishPath.match(line); match.hasMatch())
            sessionId = match.captured(1);
    bool finished = false;
    if (sessionId && context.backend) {
        const tolvik::Json stored = context.backend->store().metaJson(QStringLiteral("meeting_capture_session:") + *sessionId,
                                                                      tolvik::Json());
        if (stored.is_object() && stored.value("workspace_id", std::string()) == context.workspaceId.toStdString())
            for (const tolvik::Json& entry : stored["captures"])
                finished = finished || (entry.value("capture_key", std::string()) == seeded->captureKey.toStdString()
                                        && entry.value("finished", false));
    } else {
        finished = sessionId.has_value();
    }
    if (!finished)
        co_return tourFail(context, journey, QStringLiteral("meeting-capture-backend"),
                           QStringLiteral("the stand-in holds no finished capture of the recording in the demo workspace"));
    tourPrint(QStringLiteral("   the held recording went up to the stand-in and left the on-device rows"));
    if (!sessionId || !context.backend)
        co_return true;

    // The stand-in counts the track the app put, and the recording's notes went to a new room.
    const tolvik::Json stored
        = context.backend->store().metaJson(QStringLiteral("meeting_capture_session:") + *sessionId, tolvik::Json());
    bool uploaded = false;
    for (const tolvik::Json& entry : stored.value("captures", tolvik::Json::array()))
        if (entry.value("capture_key", std::string()) == seeded->captureKey.toStdString())
            for (const tolvik::Json& track : entry.value("uploaded", tolvik::Json::array()))
                uploaded = uploaded || track == "mic";
    if (!uploaded)
        co_return tourFail(context, journey, QStringLiteral("meeting-capture-uploaded"),
                           QStringLiteral("the stand-in's capture never counted the microphone track the app put"));
    const QString roomId = QString::fromStdString(stored.value("room_id", tolvik::Json()).is_string()
                                                      ? stored["room_id"].get<std::string>()
                                                      : std::string());
    if (roomId.isEmpty() || !context.backend->store().room(roomId))
        co_return tourFail(context, journey, QStringLiteral("meeting-capture-room"),
                           QStringLiteral("the recording's notes went to no room"));

    // Within 10 s of the upload the recording is one of the Library's meetings, without a reload.
    const QString meetingKey = QStringLiteral("meeting:") + *sessionId;
    QPointer<QWidget> meetingRow;
    auto filed = tourWaitUntil(
        [window, meetingKey, &meetingRow] {
            tolvik::LibraryMeetingsView* view = journeyCaptureView(window);
            if (!view || !view->rowKeys().contains(meetingKey))
                return false;
            view->list()->scrollToKey(meetingKey);
            meetingRow = view->list()->rowForKey(meetingKey);
            return meetingRow && meetingRow->isVisible();
        },
        10000);
    if (!co_await std::move(filed) || !meetingRow)
        co_return tourFail(context, journey, QStringLiteral("meeting-capture-filed"),
                           QStringLiteral("the sent recording did not show among the Library's meetings within 10 s"));
    tourCapture(context, QStringLiteral("meeting-capture-filed"), QStringLiteral("the recording among the Library's meetings"));

    // Its row opens its room.
    journeyCaptureClick(meetingRow);
    auto roomOpened = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-capture-room-open"),
        [state, roomId] {
            const std::optional<tolvik::ChatRoom> selected = state->read(tolvik::selectedChatProvider).state();
            return selected && selected->id == roomId;
        },
        QStringLiteral("the recording's row never opened its room"));
    co_return co_await std::move(roomOpened);
}
