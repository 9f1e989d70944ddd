// Scheduling from a room: in General (on the alpha channel, where smart scheduling is offered) the
// header's "Schedule meeting" docks the schedule panel, the stand-in's availability paints slots,
// the first free one is picked and booked, the room's upcoming meetings count it, and its upcoming
// row opens the meeting's details beside the room. Ada's assistant then proposes a meeting as a card,
// whose first time is booked and undone (no meeting of the booking remains). Then the link
// "/meet/demo" of a meeting in a room the user is not in waits in its lobby until the host declines.
#include "journeys.h"
#include "meeting_journey_kit.h"
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "core/features/build_channel.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/meetings/meeting_join_screen.h"
#include "screens/meetings/meeting_proposal_card.h"
#include "screens/meetings/schedule_panel.h"
#include "screens/meetings/meeting_details_panel.h"
#include "screens/meetings/meeting_list_row.h"
#include "providers/meetings/meetings_notifier.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/auth/auth_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/meetings/scheduled_call_service.h"
#include "store.h"
#include "dev_backend.h"
#include "utils/time/clock.h"
#include "widgets/routing/router_view.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>
#include <QTest>

namespace {

tolvik::SchedulePanel* journeyMeetingsPanel(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::SchedulePanel* panel : window->findChildren<tolvik::SchedulePanel*>())
        if (panel->isVisible())
            return panel;
    return nullptr;
}

tolvik::AppInteraction* journeyMeetingsOpenSlot(QWidget* window)
{
    return meetingJourneyFreeSlot(journeyMeetingsPanel(window));
}

tolvik::HeaderCountIconButton* journeyMeetingsScheduleAction(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
        if (pane->isVisible() && pane->isPrimary())
            if (auto* action = pane->findChild<tolvik::HeaderCountIconButton*>(QStringLiteral("chat_header_schedule"));
                action && action->isVisible())
                return action;
    return nullptr;
}

bool journeyMeetingsCounted(QWidget* window)
{
    tolvik::HeaderCountIconButton* action = journeyMeetingsScheduleAction(window);
    if (!action)
        return false;
    const QString upcoming = QStringLiteral("upcoming");
    return action->accessibleName().contains(upcoming) || action->button()->accessibleName().contains(upcoming);
}

tolvik::MeetingDetailsPanel* journeyMeetingsDetails(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::MeetingDetailsPanel* panel : window->findChildren<tolvik::MeetingDetailsPanel*>())
        if (panel->isVisible())
            return panel;
    return nullptr;
}

// The booked meeting's upcoming row opens its details, docked beside General.
QCoro::Task<bool> journeyMeetingsRowDetails(TourContext& context, QPointer<QWidget> window, tolvik::StateContainer& state,
                                            QString roomId)
{
    const QString journey = QStringLiteral("meetings");
    std::optional<tolvik::ScheduledCall> booked;
    for (const tolvik::ScheduledCall& meeting : state.read(tolvik::meetingsProvider).state().upcoming)
        if (meeting.chatRoomId == roomId && !meeting.id.startsWith(QStringLiteral("local-")))
            booked = meeting;
    if (!booked)
        co_return tourFail(context, journey, QStringLiteral("meetings-no-row"),
                           QStringLiteral("the booked meeting is not among the upcoming ones"));
    // The row as the calls lens draws it; its menu's "Meeting details" is this.
    auto* row = new tolvik::MeetingListRow(state, *booked, tolvik::MeetingListRowOptions{}, window.data());
    row->hide();
    row->openDetails();
    row->deleteLater();
    auto details = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-details"),
        [window] { return journeyMeetingsDetails(window) != nullptr; },
        QStringLiteral("the row's Meeting details never docked the panel"));
    const bool shown = co_await std::move(details);
    if (tolvik::MeetingDetailsPanel* panel = journeyMeetingsDetails(window))
        if (auto* close = panel->findChild<tolvik::AppInteraction*>(QStringLiteral("meeting-details-close")))
            close->activate();
    state.read(tolvik::meetingDetailsProvider).setState(std::nullopt);
    co_return shown;
}

tolvik::MeetingJoinScreen* journeyMeetingsJoinScreen(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::MeetingJoinScreen* screen : window->findChildren<tolvik::MeetingJoinScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

// Ada's assistant proposes a meeting in the open room: the transcript draws it as a card.
QCoro::Task<bool> journeyMeetingsProposal(TourContext& context, QPointer<QWidget> window, QString roomId)
{
    const QString journey = QStringLiteral("meetings");
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend ? context.backend->store().userByEmail(QStringLiteral("ada@tolvik.local")) : std::nullopt;
    if (!ada)
        co_return tourFail(context, journey, QStringLiteral("meetings-proposal-seed"), QStringLiteral("no Ada"));
    const QString adaToken = context.backend->signIn(ada->id);
    const tolvik::ScheduledCallService ideas(tolvik::BackendJsonClient([adaToken]() -> std::optional<QString> { return adaToken; }),
                                             ada->id);
    auto proposed = ideas.proposeMeeting(QString(), roomId, QStringLiteral("Roadmap sync"));
    co_await std::move(proposed);
    auto awaitedCallback2 = [window] {
            if (!window)
                return false;
            for (tolvik::MeetingProposalOptions* card : window->findChildren<tolvik::MeetingProposalOptions*>())
                if (card->isVisible() && !card->bestSlots().isEmpty())
                    return true;
            return false;
        };
    co_return co_await tourCaptureWhen(
        context, journey, QStringLiteral("meetings-proposal"),
        std::move(awaitedCallback2),
        QStringLiteral("the proposal never showed as a card with times"));
}

tolvik::MeetingProposalOptions* journeyMeetingsCard(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::MeetingProposalOptions* card : window->findChildren<tolvik::MeetingProposalOptions*>())
        if (card->isVisible())
            return card;
    return nullptr;
}

QWidget* journeyMeetingsCardControl(QWidget* window, const QString& name)
{
    tolvik::MeetingProposalOptions* card = journeyMeetingsCard(window);
    if (!card)
        return nullptr;
    for (QWidget* control : card->findChildren<QWidget*>(name))
        if (control->isVisible() && control->isEnabled())
            return control;
    return nullptr;
}

// The room's scheduled meetings as the stand-in keeps them.
int journeyMeetingsScheduled(TourContext& context, const QString& roomId)
{
    int count = 0;
    for (const tolvik::Json& meeting :
         context.backend->store().metaJson(QStringLiteral("room_meetings:") + roomId, tolvik::Json::array()))
        count += meeting.value("status", std::string()) == "scheduled" ? 1 : 0;
    return count;
}

// The card's first best time clicked and confirmed books a meeting; its Undo takes the meeting back.
QCoro::Task<bool> journeyMeetingsBookAndUndo(TourContext& context, QPointer<QWidget> window, QString roomId)
{
    const QString journey = QStringLiteral("meetings");
    tolvik::MeetingProposalOptions* card = journeyMeetingsCard(window);
    if (!card || card->bestSlots().isEmpty())
        co_return tourFail(context, journey, QStringLiteral("meetings-proposal-card"), QStringLiteral("no card with times"));
    const int before = journeyMeetingsScheduled(context, roomId);
    QWidget* slot = nullptr;
    for (QWidget* control : card->findChildren<QWidget*>())
        if (!slot && control->objectName().startsWith(QStringLiteral("proposal-time:")) && control->isVisible()
            && control->isEnabled())
            slot = control;
    if (!slot)
        co_return tourFail(context, journey, QStringLiteral("meetings-proposal-slot"), QStringLiteral("the card shows no time to pick"));
    QTest::mouseClick(slot, Qt::LeftButton, {}, slot->rect().center());
    auto confirmable = tourWaitUntil([window] { return journeyMeetingsCardControl(window, QStringLiteral("proposal-confirm")) != nullptr; },
                                     10000);
    if (!co_await std::move(confirmable))
        co_return tourFail(context, journey, QStringLiteral("meetings-proposal-confirm"), QStringLiteral("Confirm never came on"));
    QWidget* confirm = journeyMeetingsCardControl(window, QStringLiteral("proposal-confirm"));
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    auto booked = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-proposal-booked"),
        [&context, window, roomId, before] {
            return journeyMeetingsCardControl(window, QStringLiteral("proposal-undo")) != nullptr
                && journeyMeetingsScheduled(context, roomId) == before + 1;
        },
        QStringLiteral("the card's booking never made the meeting with an Undo"));
    if (!co_await std::move(booked))
        co_return false;
    QWidget* undo = journeyMeetingsCardControl(window, QStringLiteral("proposal-undo"));
    QTest::mouseClick(undo, Qt::LeftButton, {}, undo->rect().center());
    auto awaitedCallback = [&context, window, roomId, before] {
            tolvik::MeetingProposalOptions* shown = journeyMeetingsCard(window);
            return shown && shown->status() == tolvik::ProposalStatus::open && journeyMeetingsScheduled(context, roomId) == before;
        };
    co_return co_await tourCaptureWhen(
        context, journey, QStringLiteral("meetings-proposal-undone"),
        std::move(awaitedCallback),
        QStringLiteral("after Undo the booked meeting stayed scheduled"));
}

// "/meet/demo": Ada's meeting in a room of her own; the user knocks, waits, and is declined.
QCoro::Task<bool> journeyMeetingsLobby(TourContext& context, QPointer<QWidget> window)
{
    const QString journey = QStringLiteral("meetings");
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend ? context.backend->store().userByEmail(QStringLiteral("ada@tolvik.local")) : std::nullopt;
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!ada || !router)
        co_return tourFail(context, journey, QStringLiteral("meetings-lobby-seed"), QStringLiteral("no host or router"));
    const QString adaToken = context.backend->signIn(ada->id);
    const QString roomId = context.backend->createRoom(QStringLiteral("group"), QStringLiteral("Partner sync"), QString(),
                                                       ada->id, {ada->id});
    const tolvik::ScheduledCallService host(tolvik::BackendJsonClient([adaToken]() -> std::optional<QString> { return adaToken; }),
                                            ada->id);
    tolvik::ScheduledCallDraft draft;
    draft.roomId = roomId;
    draft.participants = {ada->id};
    draft.start = tolvik::Clock::instance().now().plusMillis(600'000);
    draft.title = QStringLiteral("Partner sync");
    auto created = host.createScheduledCall(std::move(draft));
    const tolvik::ScheduledCall meeting = co_await std::move(created);
    context.backend->store().setMeta(QStringLiteral("meeting_code:demo"), meeting.id);

    router->go(QStringLiteral("/meet/demo"));
    auto waiting = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-lobby"),
        [window] {
            tolvik::MeetingJoinScreen* screen = journeyMeetingsJoinScreen(window);
            return screen && screen->inLobby() && screen->requestId();
        },
        QStringLiteral("the meeting link never reached the lobby"));
    if (!co_await std::move(waiting))
        co_return false;

    const QString requestId = *journeyMeetingsJoinScreen(window)->requestId();
    const tolvik::BackendJsonClient hostClient([adaToken]() -> std::optional<QString> { return adaToken; });
    auto declined = hostClient.post(QStringLiteral("/scheduled-calls/join-requests/") + requestId + QStringLiteral("/reject"));
    co_await std::move(declined);
    auto told = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-lobby-declined"),
        [window] {
            tolvik::MeetingJoinScreen* screen = journeyMeetingsJoinScreen(window);
            return screen && screen->error() == QStringLiteral("The host declined your request to join.");
        },
        QStringLiteral("the host's answer never reached the lobby"));
    if (!co_await std::move(told))
        co_return false;
    if (tolvik::MeetingJoinScreen* screen = journeyMeetingsJoinScreen(window))
        screen->leave();
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyMeetings(TourContext& context)
{
    const QString journey = QStringLiteral("meetings");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        co_return tourFail(context, journey, QStringLiteral("meetings-no-state"), QStringLiteral("no window state"));
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel before = channel->state();
    if (before != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("meetings-general"));
    if (!co_await std::move(opened))
        co_return false;

    QPointer<QWidget> window = context.application->mainWindow();
    auto offered = tourWaitUntil([window] { return journeyMeetingsScheduleAction(window) != nullptr; }, 10000);
    if (!co_await std::move(offered))
        co_return tourFail(context, journey, QStringLiteral("meetings-no-action"),
                           QStringLiteral("the room header offers no Schedule meeting"));
    journeyMeetingsScheduleAction(window)->button()->activate();
    auto stepped = meetingJourneyStepToAFreeWeek([window] { return journeyMeetingsPanel(window); });
    co_await std::move(stepped);
    auto slots = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-panel"), [window] { return journeyMeetingsOpenSlot(window) != nullptr; },
        QStringLiteral("the schedule panel never showed a free slot"));
    if (!co_await std::move(slots))
        co_return false;

    journeyMeetingsOpenSlot(window)->activate();
    tolvik::SchedulePanel* panel = journeyMeetingsPanel(window);
    if (!panel || !panel->holder().state().picked)
        co_return tourFail(context, journey, QStringLiteral("meetings-pick"), QStringLiteral("the slot was not picked"));
    auto picked = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-picked"),
        [window] {
            tolvik::SchedulePanel* shown = journeyMeetingsPanel(window);
            return shown && shown->mainButton()->interactionEnabled();
        },
        QStringLiteral("Schedule stayed disabled with a slot picked"));
    if (!co_await std::move(picked))
        co_return false;

    journeyMeetingsPanel(window)->mainButton()->activate();
    auto booked = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-booked"),
        [window] {
            tolvik::SchedulePanel* shown = journeyMeetingsPanel(window);
            const auto& booking = shown ? shown->holder().state().booking : std::nullopt;
            return booking && booking->status == tolvik::ScheduleBookingStatus::booked;
        },
        QStringLiteral("the booking never settled as booked"));
    if (!co_await std::move(booked))
        co_return false;

    // The room's header counts the new meeting among its upcoming ones.
    auto counted = tourCaptureWhen(
        context, journey, QStringLiteral("meetings-upcoming"),
        [window] { return journeyMeetingsCounted(window); },
        QStringLiteral("the room's header never counted the meeting"));
    if (!co_await std::move(counted))
        co_return false;

    if (tolvik::SchedulePanel* shown = journeyMeetingsPanel(window))
        if (auto* close = shown->findChild<tolvik::AppButton*>(QStringLiteral("schedulePanelClose")))
            close->activate();
    auto rowDetails = journeyMeetingsRowDetails(context, window, *state, general->id);
    if (!co_await std::move(rowDetails))
        co_return false;
    auto proposal = journeyMeetingsProposal(context, window, general->id);
    if (!co_await std::move(proposal))
        co_return false;
    auto undone = journeyMeetingsBookAndUndo(context, window, general->id);
    if (!co_await std::move(undone))
        co_return false;
    auto lobby = journeyMeetingsLobby(context, window);
    const bool lobbyPassed = co_await std::move(lobby);
    if (channel && before != tolvik::BuildChannel::alpha) {
        auto back = channel->setChannel(before);
        co_await std::move(back);
    }
    co_return lobbyPassed;
}
