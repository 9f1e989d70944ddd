// Meetings as two people hold them. First the Chats sidebar's Schedule Meeting, left at "New
// meeting room", books a meeting the stand-in gives a room of its own. Then an instant meeting: the demo user presses the Chats sidebar's New Meeting
// and Start Meeting with nobody invited, so the meeting gets a room of its own and its call opens;
// Ada, outside that room, joins by the meeting's code and waits in its lobby until the host presses
// Admit on the call page; she joins the call and, where the tour has real media, each hears the
// other. The host hangs up, Ada leaves, and the stand-in holds the call ended and keeps answering.
// Then the meeting's link on the stand-in's own address, as a chat message opens it, opens the join
// screen in the app.
#include "call_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "core/links/internal_links.h"
#include "dev_backend.h"
#include "providers/calls/call_page/call_page_state.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/meetings/meeting_join_screen.h"
#include "screens/meetings/schedule_meeting_dialog.h"
#include "providers/meetings/meetings_notifier.h"
#include "services/backend/backend_json_client.h"
#include "store.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/calls/join_request_row.h"
#include "widgets/ui/controls/app_button.h"

#include <nlohmann/json.hpp>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

// Generous: on a loaded machine a media join alone has taken over 8 s.
constexpr int kMeetingCallCapMs = 30000;

// The stand-in's meeting whose call is `callId`, with its room.
std::optional<tolvik::Json> meetingCallMeetingOf(TourContext& context, const QString& callId, QString* roomId)
{
    tolvik::devbackend::Store& store = context.backend->store();
    const tolvik::Json rooms = store.metaJson(QStringLiteral("meeting_rooms"), tolvik::Json::array());
    for (const tolvik::Json& room : rooms.is_array() ? rooms : tolvik::Json::array()) {
        if (!room.is_string())
            continue;
        const QString id = QString::fromStdString(room.get<std::string>());
        for (const tolvik::Json& meeting : store.metaJson(QStringLiteral("room_meetings:") + id, tolvik::Json::array())) {
            if (meeting.is_object() && meeting.value("active_session_id", std::string()) == callId.toStdString()) {
                *roomId = id;
                return meeting;
            }
        }
    }
    return std::nullopt;
}

tolvik::Json meetingCallStored(TourContext& context, const QString& callId)
{
    return context.backend->store().metaJson(QStringLiteral("call:") + callId, tolvik::Json());
}

bool meetingCallJoined(TourContext& context, const QString& callId, const QString& userId)
{
    const tolvik::Json call = meetingCallStored(context, callId);
    if (!call.is_object())
        return false;
    const tolvik::Json participants = call.value("answer", tolvik::Json::object()).value("participants", tolvik::Json::array());
    const bool listed = std::find(participants.begin(), participants.end(), tolvik::Json(userId.toStdString())) != participants.end();
    return listed && call.value("attendance", tolvik::Json::object()).value(userId.toStdString(), std::string()) == "joined";
}

tolvik::AppButton* meetingCallAdmit(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::JoinRequestRow* row : window->findChildren<tolvik::JoinRequestRow*>())
        if (row->isVisible() && row->admitButton() && row->admitButton()->isVisible())
            return row->admitButton();
    return nullptr;
}

tolvik::MeetingJoinScreen* meetingCallJoinScreen(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::MeetingJoinScreen* screen : window->findChildren<tolvik::MeetingJoinScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

tolvik::ScheduleMeetingDialog* meetingCallScheduleDialog(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::ScheduleMeetingDialog* dialog : window->findChildren<tolvik::ScheduleMeetingDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// The sidebar's Schedule Meeting, a title typed and Save pressed with "New meeting room" left
// chosen: the booking answers with a room made for it, which the app's upcoming meeting names.
QCoro::Task<bool> meetingCallScheduleInNewRoom(TourContext& context, QPointer<QWidget> window, tolvik::StateContainer& state)
{
    const QString journey = QStringLiteral("meeting-call");
    const QString title = QStringLiteral("Design crit");
    QWidget* action = tourVisibleChild(window, QStringLiteral("chatsScheduleMeeting"));
    if (!action)
        co_return tourFail(context, journey, QStringLiteral("meeting-call-no-schedule"),
                           QStringLiteral("the Chats sidebar offers no Schedule Meeting"));
    tourCallClick(action);
    auto shown = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-call-schedule"), [window] { return meetingCallScheduleDialog(window) != nullptr; },
        QStringLiteral("Schedule Meeting never showed its dialog"));
    if (!co_await std::move(shown))
        co_return false;
    tolvik::ScheduleMeetingDialog* dialog = meetingCallScheduleDialog(window);
    QTest::keyClicks(dialog->titleField(), title);
    tourCallClick(dialog->saveButton());
    QString roomId;
    auto booked = tourWaitUntil(
        [&context, &state, title, &roomId] {
            for (const tolvik::ScheduledCall& meeting : state.read(tolvik::meetingsProvider).state().upcoming) {
                if (meeting.title != title || meeting.id.startsWith(QStringLiteral("local-")) || !meeting.chatRoomId
                    || meeting.chatRoomId->isEmpty())
                    continue;
                const std::optional<tolvik::devbackend::RoomRecord> room = context.backend->store().room(*meeting.chatRoomId);
                if (room && room->name == title) {
                    roomId = room->id;
                    return true;
                }
            }
            return false;
        },
        kMeetingCallCapMs);
    if (!co_await std::move(booked))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-new-room"),
                           QStringLiteral("a meeting scheduled for a new meeting room never had a room of its own"));
    // The room holds the meeting, posted there.
    bool posted = false;
    for (const tolvik::Json& message : context.backend->store().roomMessages(roomId, 0, 0, 10, true))
        posted = posted || message.value("message_type", std::string()) == "call";
    if (!posted)
        co_return tourFail(context, journey, QStringLiteral("meeting-call-new-room-post"),
                           QStringLiteral("the new meeting room holds no post of its meeting"));
    tourCapture(context, QStringLiteral("meeting-call-scheduled"), QStringLiteral("the meeting in a room of its own"));
    co_return true;
}


} // namespace

QCoro::Task<bool> journeyMeetingCall(TourContext& context)
{
    const QString journey = QStringLiteral("meeting-call");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend ? context.backend->store().userByEmail(QStringLiteral("ada@tolvik.local")) : std::nullopt;
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!state || !ada || !general)
        co_return tourFail(context, journey, QStringLiteral("meeting-call-seed"), QStringLiteral("no window state, Ada or General"));
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("meeting-call-general"));
    if (!co_await std::move(opened))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();

    // Schedule Meeting from the sidebar, left at "New meeting room": the stand-in gives the meeting a
    // room of its own, and the app lists it there.
    auto scheduled = meetingCallScheduleInNewRoom(context, window, *state);
    if (!co_await std::move(scheduled))
        co_return false;

    // New Meeting, then Start Meeting with nobody invited.
    QWidget* newMeeting = tourVisibleChild(window, QStringLiteral("chatsNewMeeting"));
    if (!newMeeting)
        co_return tourFail(context, journey, QStringLiteral("meeting-call-no-action"),
                           QStringLiteral("the Chats sidebar offers no New Meeting"));
    tourCallClick(newMeeting);
    QPointer<QWidget> start;
    auto dialog = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-call-dialog"),
        [window, &start] {
            start = window ? tourVisibleChild(window, QStringLiteral("instantMeetingStart")) : nullptr;
            return !start.isNull();
        },
        QStringLiteral("New Meeting never showed its dialog"));
    if (!co_await std::move(dialog) || !start)
        co_return false;
    tourCallClick(start);

    auto shown = tourWaitUntil([window] { return tourCallPage(window) && !tourCallPage(window)->state().record().sessionId.isEmpty(); },
                               kMeetingCallCapMs);
    if (!co_await std::move(shown))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-page"),
                           QStringLiteral("Start Meeting never opened the meeting's call"));
    QPointer<tolvik::CallPage> page(tourCallPage(window));
    const QString callId = page->state().record().sessionId;
    tourCapture(context, QStringLiteral("meeting-call-started"), QStringLiteral("the instant meeting's call"));

    // The stand-in keeps the call as any other, the host in it, in a room of the meeting's own.
    const std::optional<tolvik::User> me = state->read(tolvik::authProvider).state().user;
    QString roomId;
    const std::optional<tolvik::Json> meeting = meetingCallMeetingOf(context, callId, &roomId);
    if (!me || !meeting || roomId.isEmpty() || roomId == general->id)
        co_return tourFail(context, journey, QStringLiteral("meeting-call-stored"),
                           QStringLiteral("the stand-in holds no started meeting in a room of its own for ") + callId);
    auto hostIn = tourWaitUntil([&context, callId, id = me->id] { return meetingCallJoined(context, callId, id); }, kMeetingCallCapMs);
    if (!co_await std::move(hostIn))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-host"),
                           QStringLiteral("the stand-in does not count the host in the meeting's call"));
    if (context.backend->store().isParticipant(roomId, ada->id))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-room"), QStringLiteral("Ada is in the meeting's room already"));
    const QString code = QString::fromStdString(meeting->value("meeting_code", std::string()));
    auto pageJoined = tourWaitUntil([page] { return page && page->state().record().joined; }, kMeetingCallCapMs);
    if (!co_await std::move(pageJoined))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-media"), QStringLiteral("the host's page never joined its call"));

    // Ada joins by the code and waits in the lobby; the host admits her from the call page.
    const QString adaToken = context.backend->signIn(ada->id);
    const tolvik::BackendJsonClient adaClient([adaToken]() -> std::optional<QString> { return adaToken; });
    const QString joinPath = QStringLiteral("/scheduled-calls/meetings/") + code + QStringLiteral("/join");
    auto knocking = adaClient.post(joinPath);
    const tolvik::Json knock = co_await std::move(knocking);
    if (knock.value("status", std::string()) != "pending")
        co_return tourFail(context, journey, QStringLiteral("meeting-call-lobby"),
                           QStringLiteral("Ada, outside the meeting's room, was not held in its lobby: ")
                               + QString::fromStdString(knock.dump()));
    auto asked = tourWaitUntil([window] { return meetingCallAdmit(window) != nullptr; }, kMeetingCallCapMs);
    if (!co_await std::move(asked))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-knock"),
                           QStringLiteral("the host's call page never showed Ada's request with Admit"));
    tourCapture(context, QStringLiteral("meeting-call-knock"), QStringLiteral("Ada waits in the lobby"));
    // The row as it shows now (a catch-up may have drawn it again meanwhile).
    tolvik::AppButton* admit = meetingCallAdmit(window);
    if (!admit)
        co_return tourFail(context, journey, QStringLiteral("meeting-call-knock-gone"), QStringLiteral("Ada's request went away"));
    tourCallClick(admit);
    const std::string requestId = knock.value("request_id", std::string());
    auto approved = tourWaitUntil(
        [&context, callId, requestId] {
            for (const tolvik::Json& entry :
                 context.backend->store().metaJson(QStringLiteral("call_knocks:") + callId, tolvik::Json::array()))
                if (entry.value("id", std::string()) == requestId)
                    return entry.value("status", std::string()) == "approved";
            return false;
        },
        kMeetingCallCapMs);
    if (!co_await std::move(approved))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-admit"), QStringLiteral("Admit never let Ada in"));

    auto joining = adaClient.post(joinPath);
    const tolvik::Json joined = co_await std::move(joining);
    if (joined.value("session_id", std::string()) != callId.toStdString())
        co_return tourFail(context, journey, QStringLiteral("meeting-call-join"),
                           QStringLiteral("Ada let in joined no call of the meeting: ") + QString::fromStdString(joined.dump()));
    if (!meetingCallJoined(context, callId, ada->id))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-in"), QStringLiteral("the stand-in does not count Ada in"));
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    std::unique_ptr<TourCallGuest> guest;
    if (const std::optional<tolvik::CallMediaCredentials> media
        = tolvik::CallMediaCredentials::tryParse(joined.value("media", tolvik::Json()))) {
        if (context.appHeard)
            context.appHeard->arm();
        auto guestIn = std::make_unique<TourCallGuest>();
        guestIn->heard->arm();
        auto mediaJoin = tourCallGuestMedia(std::move(guestIn), callId, *media, false);
        guest = co_await std::move(mediaJoin);
        if (!guest)
            co_return tourFail(context, journey, QStringLiteral("meeting-call-media"), QStringLiteral("Ada's media never joined"));
        std::shared_ptr<TourAudioHeard> adaHeard = guest->heard;
        std::shared_ptr<TourAudioHeard> appHeard = context.appHeard;
        auto heard = tourWaitUntil(
            [adaHeard, appHeard] { return adaHeard->afterArmMs() && (!appHeard || appHeard->afterArmMs()); }, kMeetingCallCapMs);
        if (!co_await std::move(heard))
            co_return tourFail(context, journey, QStringLiteral("meeting-call-audio"),
                               QStringLiteral("audio did not flow both ways in the meeting's call"));
    } else {
        co_return tourFail(context, journey, QStringLiteral("meeting-call-media"), QStringLiteral("Ada's join carried no media"));
    }
#endif
    tourCapture(context, QStringLiteral("meeting-call-together"), QStringLiteral("the host and Ada in the meeting's call"));

    // The host hangs up and Ada leaves: the call is over and the stand-in still answers.
    if (page)
        tourCallClick(page->view()->leaveButton());
    auto closed = tourWaitUntil([page] { return page.isNull() || !page->isVisible(); }, kMeetingCallCapMs);
    if (!co_await std::move(closed))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-leave"), QStringLiteral("hanging up left the call page up"));
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    if (guest) {
        auto leavingMedia = guest->engine->leave();
        co_await std::move(leavingMedia);
    }
#endif
    auto leaving = adaClient.post(QStringLiteral("/calls/") + callId + QStringLiteral("/leave"), tolvik::Json::object());
    co_await std::move(leaving);
    auto over = tourWaitUntil([&context, callId] { return meetingCallStored(context, callId).value("status", std::string()) == "ended"; },
                              kMeetingCallCapMs);
    if (!co_await std::move(over))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-ended"), QStringLiteral("the stand-in never ended the call"));
    auto live = adaClient.get(QStringLiteral("/calls/live"), tolvik::Json{{"chat_ids", general->id.toStdString()}});
    co_await std::move(live);

    // The meeting's link, on the stand-in's own address: opened from a chat it is the app's own.
    const QString link = QString::fromStdString(meeting->value("meeting_link", std::string()));
    const std::optional<tolvik::InternalLinkTarget> target = tolvik::parseInternalLink(link);
    if (!target || target->kind != tolvik::InternalLinkKind::Meeting || target->id != code)
        co_return tourFail(context, journey, QStringLiteral("meeting-call-link"),
                           QStringLiteral("the meeting's link is not the app's own: ") + link);
    if (!tolvik::routeInAppFromChat(*state, window, link))
        co_return tourFail(context, journey, QStringLiteral("meeting-call-link-open"),
                           QStringLiteral("a chat would hand the meeting's link to a browser"));
    auto joinScreen = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-call-link-join"), [window] { return meetingCallJoinScreen(window) != nullptr; },
        QStringLiteral("the meeting's link never opened the join screen"));
    if (!co_await std::move(joinScreen))
        co_return false;
    // The host's link joins the meeting again: its call opens, and is left.
    auto again = tourWaitUntil([window] { return tourCallPage(window) && !tourCallPage(window)->state().record().sessionId.isEmpty(); },
                               kMeetingCallCapMs);
    if (co_await std::move(again)) {
        QPointer<tolvik::CallPage> second(tourCallPage(window));
        if (second)
            tourCallClick(second->view()->leaveButton());
        auto gone = tourWaitUntil([second] { return second.isNull() || !second->isVisible(); }, kMeetingCallCapMs);
        co_await std::move(gone);
    } else {
        co_return tourFail(context, journey, QStringLiteral("meeting-call-rejoin"),
                           QStringLiteral("the host's meeting link never opened the meeting's call"));
    }
    co_return true;
}
