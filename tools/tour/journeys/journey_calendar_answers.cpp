// Answering a meeting from the calendar reaches its organiser unasked: Ada books a meeting in
// General for the demo user and watches her calendar on a second client; the demo user opens it
// from the agenda and answers Yes, then Maybe, then No, and each answer shows in Ada's calendar
// holder within 2 s.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "http_message.h"
#include "json_util.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/calendar/calendar_screen.h"
#include "store.h"
#include "widgets/calendar/calendar_agenda_list.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"

#include <QDateTime>
#include <QProcess>
#include <QTest>
#include <QUrl>

namespace {

constexpr auto kCalendarAnswersOrganiser = "ada@tolvik.local";
constexpr int kCalendarAnswersReadyCapMs = 90000;

tolvik::CalendarScreen* calendarAnswersScreen(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::CalendarScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

// The meeting's item in any range the calendar holds.
std::optional<tolvik::CalendarMeetingItem> calendarAnswersMeeting(tolvik::StateContainer& state, const QString& id)
{
    for (const tolvik::CalendarRangeState& range : state.read(tolvik::calendarProvider).state().ranges)
        for (const tolvik::CalendarItem& item : range.items)
            if (const auto* meeting = std::get_if<tolvik::CalendarMeetingItem>(&item); meeting && meeting->id == id)
                return *meeting;
    return std::nullopt;
}

// The shown answer button of the meeting's pane labelled `label` ("Yes", "Maybe", "No").
tolvik::AppButton* calendarAnswersButton(QWidget* window, const QString& label)
{
    QWidget* bar = tourVisibleChild(window, QStringLiteral("calendar-rsvp"));
    if (!bar)
        return nullptr;
    for (auto* button : bar->findChildren<tolvik::AppButton*>())
        if (button->isVisible() && (button->accessibleName() == label || button->accessibleName() == label + QStringLiteral(", chosen")))
            return button;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyCalendarAnswers(TourContext& context)
{
    const QString journey = QStringLiteral("calendar-answers");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.backend)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window or stand-in"));
    tolvik::devbackend::Store& store = context.backend->store();
    const std::optional<tolvik::devbackend::UserRecord> ada = store.userByEmail(QString::fromLatin1(kCalendarAnswersOrganiser));
    const std::optional<tolvik::devbackend::UserRecord> me = store.userByEmail(context.email);
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!ada || !me || !general)
        co_return tourFail(context, journey, journey, QStringLiteral("the demo world lacks Ada, the demo user or General"));

    // Ada books it in General for the two of them, an hour from now.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
    const QString title = QStringLiteral("Answer check ") + tourRandomPassword().left(6);
    tolvik::devbackend::HttpRequest booking;
    booking.method = "POST";
    booking.path = QStringLiteral("/api/v1/scheduled-calls/");
    booking.rawPath = booking.path;
    booking.headers = {{"Authorization", "Bearer " + context.backend->signIn(ada->id).toLatin1()},
                       {"Content-Type", "application/json"}};
    booking.body = tolvik::devbackend::dumpJson(tolvik::Json{
        {"chat_room_id", general->id.toStdString()},
        {"title", title.toStdString()},
        {"description", nullptr},
        {"scheduled_start_at", start.toString(Qt::ISODate).toStdString()},
        {"scheduled_end_at", start.addSecs(1800).toString(Qt::ISODate).toStdString()},
        {"participants", tolvik::Json::array({me->id.toStdString(), ada->id.toStdString()})},
        {"task_id", nullptr},
        {"team_id", general->teamId.toStdString()},
        {"invite_emails", tolvik::Json::array()},
        {"include_guests", false}});
    const tolvik::devbackend::HttpResponse booked = context.backend->routeNow(booking);
    const std::optional<tolvik::Json> answer = tolvik::devbackend::parseJson(booked.body);
    if (booked.status != 201 || !answer || !answer->contains("id"))
        co_return tourFail(context, journey, journey, QStringLiteral("the stand-in did not book the meeting: %1").arg(booked.status));
    const QString meetingId = QString::fromStdString((*answer)["id"].get<std::string>());

    TourPeer peer;
    if (!peer.start(context, journey, QStringLiteral("peer"), QString::fromLatin1(kCalendarAnswersOrganiser),
                    {QStringLiteral("--peer-watch"), QStringLiteral("calendar-answers"), QStringLiteral("--peer-watch-arg"), meetingId,
                     QStringLiteral("--peer-route"), QStringLiteral("/calendar")}))
        co_return false;

    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /calendar ") + tourOpen(*root, QStringLiteral("/calendar")));
    tourRestPointer();
    auto loaded = tourWaitUntil([window] { return window && calendarAnswersScreen(window); }, 10000);
    co_await std::move(loaded);
    tolvik::CalendarScreen* screen = window ? calendarAnswersScreen(window) : nullptr;
    if (!screen)
        co_return tourFail(context, journey, QStringLiteral("calendar-answers-screen"), QStringLiteral("the calendar did not show"));
    screen->closePane();
    screen->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(screen, Qt::Key_A);
    // An agenda row's key ends in the key of the entry it shows.
    const QString entryKey = QStringLiteral(":meeting:") + meetingId;
    const auto rowKeyOf = [entryKey](tolvik::CalendarAgendaList* agenda) {
        for (const QString& rowKey : agenda->rowKeys())
            if (rowKey.startsWith(QStringLiteral("entry:")) && rowKey.endsWith(entryKey))
                return rowKey;
        return QString();
    };
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-answers-agenda"),
        [window, rowKeyOf] {
            auto* shown = window ? calendarAnswersScreen(window) : nullptr;
            return shown && shown->body() == static_cast<QWidget*>(shown->agenda()) && !rowKeyOf(shown->agenda()).isEmpty();
        },
        QStringLiteral("the agenda did not list the meeting Ada booked"));
    if (!co_await std::move(listed))
        co_return false;
    const QString key = rowKeyOf(screen->agenda());

    // Opened from its row, as a click does.
    tolvik::KeyedList* list = screen->agenda()->list();
    list->scrollToKey(key);
    auto rowShown = tourWaitUntil([list, key] { return list->rowForKey(key) && list->rowForKey(key)->isVisible(); }, kTourShowCapMs);
    co_await std::move(rowShown);
    QWidget* row = list->rowForKey(key);
    if (!row)
        co_return tourFail(context, journey, QStringLiteral("calendar-answers-row"), QStringLiteral("the meeting's row did not show"));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    auto paneShown = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-answers-pane"),
        [window] { return window && calendarAnswersButton(window, QStringLiteral("Yes")); },
        QStringLiteral("the meeting's pane showed no answers"));
    if (!co_await std::move(paneShown))
        co_return false;

    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kCalendarAnswersReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, journey, QStringLiteral("calendar-answers-peer-not-ready"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());

    bool seen = true;
    const struct
    {
        const char* label;
        tolvik::CalendarResponse response;
    } answers[] = {{"Yes", tolvik::CalendarResponse::yes}, {"Maybe", tolvik::CalendarResponse::maybe}, {"No", tolvik::CalendarResponse::no}};
    for (const auto& step : answers) {
        const QString label = QString::fromLatin1(step.label);
        auto pressed = tourPeerSeesChange(context, peer, journey, [window, label] {
            if (tolvik::AppButton* button = window ? calendarAnswersButton(window, label) : nullptr)
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        });
        if (!co_await std::move(pressed)) {
            seen = false;
            break;
        }
        // This client shows the answer too, from the server's reading.
        auto mine = tourCaptureWhen(
            context, journey, QStringLiteral("calendar-answers-") + label.toLower(),
            [state, meetingId, step] {
                const std::optional<tolvik::CalendarMeetingItem> meeting = calendarAnswersMeeting(*state, meetingId);
                return meeting && meeting->myResponse == step.response
                    && state->read(tolvik::calendarProvider).state().pendingResponses.isEmpty();
            },
            QStringLiteral("the calendar did not keep the answer ") + label);
        if (!co_await std::move(mine)) {
            seen = false;
            break;
        }
    }
    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, journey, QStringLiteral("calendar-answers-peer-failed"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    if (seen)
        tourPrint(QStringLiteral("   answered Yes, Maybe and No; Ada's calendar showed each within 2 s"));
    co_return seen;
}
