// Scheduling from a room and taking it back: in General (on the alpha channel, where smart
// scheduling is offered) the header's "Schedule meeting" docks the schedule panel, an e-mail guest
// is added through the add field, a title is typed and the window narrowed to 1100 and 400 and
// widened again (the panel moves over the room and back, keeping the typing and the room), the
// first free slot is booked, and Undo cancels the meeting in
// the stand-in and returns the panel to its form. Then Ada's assistant proposes a meeting in the
// room and the user books its first suggested time from the card.
#include "journeys.h"
#include "meeting_journey_kit.h"
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "core/features/build_channel.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/meetings/meeting_proposal_card.h"
#include "screens/meetings/schedule_panel.h"
#include "services/backend/backend_json_client.h"
#include "services/meetings/scheduled_call_service.h"
#include "app_bootstrap/tolvik_app.h"
#include "store.h"
#include "dev_backend.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/meetings/add_invitee_field.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

tolvik::SchedulePanel* scheduleJourneyPanel(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::SchedulePanel* panel : window->findChildren<tolvik::SchedulePanel*>())
        if (panel->isVisible())
            return panel;
    return nullptr;
}

tolvik::HeaderCountIconButton* scheduleJourneyAction(QWidget* window)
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

tolvik::AppInteraction* scheduleJourneyOpenSlot(QWidget* window)
{
    return meetingJourneyFreeSlot(scheduleJourneyPanel(window));
}

// The room of `roomId` with its messages shown at least `minWidth` wide.
bool scheduleJourneyRoomShown(QWidget* window, const QString& roomId, int minWidth)
{
    if (!window)
        return false;
    for (tolvik::ChatDetailScreen* pane : window->findChildren<tolvik::ChatDetailScreen*>())
        if (pane->isVisible() && pane->shownRoom() && pane->shownRoom()->id == roomId && pane->messageList()
            && pane->messageList()->isVisible() && pane->messageList()->width() >= minWidth)
            return true;
    return false;
}

// A title typed into the docked panel, then the window narrowed under it and widened again: the
// same panel moves over the room (which stays, and is not covered by a dock) and back, with the
// title typed and the focus where it was.
QCoro::Task<bool> scheduleJourneyNarrowAndBack(TourContext& context, QPointer<QWidget> window,
                                               tolvik::StateContainer* state, QString roomId)
{
    const QString journey = QStringLiteral("schedule-meeting");
    const QString title = QStringLiteral("Roadmap review");
    QPointer<tolvik::SchedulePanel> panel(scheduleJourneyPanel(window));
    if (!panel)
        co_return tourFail(context, journey, QStringLiteral("schedule-resize-panel"), QStringLiteral("no panel"));
    panel->titleField()->setFocus(Qt::TabFocusReason);
    panel->titleField()->selectAll();
    QTest::keyClicks(panel->titleField(), title);
    const QSize wide = window->size();
    const struct
    {
        int width;
        const char* capture;
        bool docked;
        bool aside = false;    // narrowed at once to where the list shows instead of the room: kept, out of sight
        bool focused = true;   // out of sight the focus went elsewhere
    } steps[] = {{1100, "schedule-narrowed-1100", false}, {400, "schedule-narrowed-400", false},
                 {wide.width(), "schedule-widened", true}, {400, "schedule-narrowed-at-once", false, true, false},
                 {wide.width(), "schedule-widened-again", true, false, false}};
    for (const auto& step : steps) {
        window->resize(step.width, step.docked ? wide.height() : 800);
        const bool docked = step.docked;
        const bool narrow = step.width < 768;
        const bool aside = step.aside;
        const bool focused = step.focused;
        auto missing = std::make_shared<QString>();
        auto moved = tourCaptureWhen(
            context, journey, QString::fromLatin1(step.capture),
            [window, panel, title, docked, narrow, aside, focused, state, missing, roomId] {
                const bool inSheet = panel && tolvik::PanelRoute::of(panel) != nullptr;
                const bool dockedNow = state->read(tolvik::dockedSchedulePanelProvider).state().has_value();
                const std::optional<tolvik::ChatRoom> selected = state->read(tolvik::selectedChatProvider).state();
                if (!panel || (!aside && !panel->isVisible()))
                    *missing = QStringLiteral("the panel");
                else if (panel->titleField()->text() != title || panel->holder().state().title != title)
                    *missing = QStringLiteral("the typed title");
                else if (aside)
                    missing->clear();
                else if (focused && !panel->titleField()->hasFocus())
                    *missing = QStringLiteral("the title's focus");
                else if (inSheet == docked || dockedNow != docked)
                    *missing = docked ? QStringLiteral("the dock") : QStringLiteral("the sheet over the room");
                // Docked, the room keeps its own width beside the panel; under the sheet it stays as
                // it was (at 400 the chat list shows, the room kept selected for the way back).
                else if (narrow ? !(selected && selected->id == roomId) : !scheduleJourneyRoomShown(window, roomId, docked ? 400 : 0))
                    *missing = QStringLiteral("the room");
                else
                    missing->clear();
                return missing->isEmpty();
            },
            QStringLiteral("at %1 wide the schedule panel moved without keeping what was typed or the room").arg(step.width));
        if (!co_await std::move(moved))
            co_return tourFail(context, journey, QString::fromLatin1(step.capture) + QStringLiteral("-missing"),
                               QStringLiteral("missing: ") + *missing);
    }
    co_return true;
}

// The status of the meeting of `id` as the stand-in keeps it in the room's list.
std::string scheduleJourneyStatus(TourContext& context, const QString& roomId, const QString& id)
{
    if (!context.backend)
        return std::string();
    const tolvik::Json kept = tolvik::Json::parse(
        context.backend->store().meta(QStringLiteral("room_meetings:") + roomId).value_or(QStringLiteral("[]")).toStdString(),
        nullptr, false);
    for (const tolvik::Json& meeting : kept.is_array() ? kept : tolvik::Json::array())
        if (meeting.is_object() && meeting.value("id", std::string()) == id.toStdString())
            return meeting.value("status", std::string());
    return std::string();
}

tolvik::MeetingProposalOptions* scheduleJourneyProposal(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::MeetingProposalOptions* card : window->findChildren<tolvik::MeetingProposalOptions*>())
        if (card->isVisible() && card->status() == tolvik::ProposalStatus::open && !card->bestSlots().isEmpty())
            return card;
    return nullptr;
}

// Ada's assistant proposes a meeting in the room; the user picks its first time and confirms.
QCoro::Task<bool> scheduleJourneyBookProposal(TourContext& context, QPointer<QWidget> window, QString roomId)
{
    const QString journey = QStringLiteral("schedule-meeting");
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend ? context.backend->store().userByEmail(QStringLiteral("ada@tolvik.local")) : std::nullopt;
    if (!ada)
        co_return tourFail(context, journey, QStringLiteral("schedule-proposal-seed"), QStringLiteral("no Ada"));
    const QString adaToken = context.backend->signIn(ada->id);
    const tolvik::ScheduledCallService ideas(tolvik::BackendJsonClient([adaToken]() -> std::optional<QString> { return adaToken; }),
                                             ada->id);
    try {
        auto proposed = ideas.proposeMeeting(QString(), roomId, QStringLiteral("Design review"));
        co_await std::move(proposed);
    } catch (const std::exception&) {
        // A card already open in the room (an earlier journey's) is booked instead.
    }
    auto shown = tourWaitUntil([window] { return scheduleJourneyProposal(window) != nullptr; }, 15000);
    if (!co_await std::move(shown))
        co_return tourFail(context, journey, QStringLiteral("schedule-proposal"),
                           QStringLiteral("the proposal never showed as a card with times"));
    QPointer<tolvik::MeetingProposalOptions> card(scheduleJourneyProposal(window));
    card->selectSlot(card->bestSlots().first().start);
    auto* confirm = card->findChild<tolvik::AppButton*>(QStringLiteral("proposal-confirm"));
    if (!confirm || !confirm->isEnabled())
        co_return tourFail(context, journey, QStringLiteral("schedule-proposal-pick"), QStringLiteral("Confirm stayed off"));
    confirm->activate();
    auto awaitedCallback = [window] {
            // The message's update may draw the card anew: any shown card booked and settled counts.
            if (!window)
                return false;
            for (tolvik::MeetingProposalOptions* shown : window->findChildren<tolvik::MeetingProposalOptions*>())
                if (shown->isVisible() && shown->status() == tolvik::ProposalStatus::booked && !shown->busyAction())
                    return true;
            return false;
        };
    co_return co_await tourCaptureWhen(
        context, journey, QStringLiteral("schedule-proposal-booked"),
        std::move(awaitedCallback),
        QStringLiteral("the proposal never settled as booked"));
}

} // namespace

QCoro::Task<bool> journeyScheduleMeeting(TourContext& context)
{
    const QString journey = QStringLiteral("schedule-meeting");
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state)
        co_return tourFail(context, journey, QStringLiteral("schedule-no-state"), QStringLiteral("no window state"));
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel before = channel->state();
    if (before != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("schedule-general"));
    if (!co_await std::move(opened))
        co_return false;

    QPointer<QWidget> window = context.application->mainWindow();
    auto offered = tourWaitUntil([window] { return scheduleJourneyAction(window) != nullptr; }, 10000);
    if (!co_await std::move(offered))
        co_return tourFail(context, journey, QStringLiteral("schedule-no-action"),
                           QStringLiteral("the room header offers no Schedule meeting"));
    scheduleJourneyAction(window)->button()->activate();
    auto stepped = meetingJourneyStepToAFreeWeek([window] { return scheduleJourneyPanel(window); });
    co_await std::move(stepped);
    auto slots = tourCaptureWhen(
        context, journey, QStringLiteral("schedule-panel"), [window] { return scheduleJourneyOpenSlot(window) != nullptr; },
        QStringLiteral("the schedule panel never showed a free slot"));
    if (!co_await std::move(slots))
        co_return false;

    // An e-mail guest through the add field: typed, then Return.
    const QString guest = QStringLiteral("guest@outside.example");
    tolvik::SchedulePanel* panel = scheduleJourneyPanel(window);
    if (!panel || !panel->addField()->isVisible())
        co_return tourFail(context, journey, QStringLiteral("schedule-no-add"), QStringLiteral("the panel offers no add field"));
    panel->addField()->input()->setFocus();
    QTest::keyClicks(panel->addField()->input(), guest);
    QTest::keyClick(panel->addField()->input(), Qt::Key_Return);
    auto added = tourCaptureWhen(
        context, journey, QStringLiteral("schedule-invitee"),
        [window, guest] {
            tolvik::SchedulePanel* shown = scheduleJourneyPanel(window);
            if (!shown)
                return false;
            for (const tolvik::ScheduleInvitee& invitee : shown->holder().state().active())
                if (invitee.key == guest)
                    return scheduleJourneyOpenSlot(window) != nullptr;
            return false;
        },
        QStringLiteral("the guest never joined the invite list"));
    if (!co_await std::move(added))
        co_return false;
    auto resized = scheduleJourneyNarrowAndBack(context, window, state, general->id);
    if (!co_await std::move(resized))
        co_return false;
    auto slotBack = tourWaitUntil([window] { return scheduleJourneyOpenSlot(window) != nullptr; }, 10000);
    if (!co_await std::move(slotBack))
        co_return tourFail(context, journey, QStringLiteral("schedule-slot-back"), QStringLiteral("no free slot after resizing"));

    scheduleJourneyOpenSlot(window)->activate();
    panel = scheduleJourneyPanel(window);
    if (!panel || !panel->holder().state().picked || !panel->mainButton()->interactionEnabled())
        co_return tourFail(context, journey, QStringLiteral("schedule-pick"), QStringLiteral("the slot was not picked"));
    panel->mainButton()->activate();
    auto booked = tourCaptureWhen(
        context, journey, QStringLiteral("schedule-booked"),
        [window] {
            tolvik::SchedulePanel* shown = scheduleJourneyPanel(window);
            const auto& booking = shown ? shown->holder().state().booking : std::nullopt;
            return booking && booking->status == tolvik::ScheduleBookingStatus::booked;
        },
        QStringLiteral("the booking never settled as booked"));
    if (!co_await std::move(booked))
        co_return false;
    panel = scheduleJourneyPanel(window);
    const QString meetingId = panel ? panel->holder().state().booking->meeting->id : QString();
    const QString meetingRoom = panel ? panel->holder().state().booking->meeting->chatRoomId.value_or(general->id) : QString();

    auto* undo = panel ? panel->findChild<tolvik::AppButton*>(QStringLiteral("schedulePanelUndo")) : nullptr;
    if (!undo || !undo->isVisible())
        co_return tourFail(context, journey, QStringLiteral("schedule-no-undo"), QStringLiteral("the booked box offers no Undo"));
    undo->activate();
    QPointer<tolvik::SchedulePanel> target(panel);
    auto undone = tourCaptureWhen(
        context, journey, QStringLiteral("schedule-undone"),
        [&context, target, meetingRoom, meetingId] {
            return target && !target->holder().state().booking
                   && scheduleJourneyStatus(context, meetingRoom, meetingId) == "cancelled";
        },
        QStringLiteral("Undo never cancelled the meeting and returned to the form"));
    bool passed = co_await std::move(undone);

    if (tolvik::SchedulePanel* shown = scheduleJourneyPanel(window))
        if (auto* close = shown->findChild<tolvik::AppButton*>(QStringLiteral("schedulePanelClose")))
            close->activate();
    if (passed) {
        auto proposal = scheduleJourneyBookProposal(context, window, general->id);
        passed = co_await std::move(proposal);
    }
    if (channel && before != tolvik::BuildChannel::alpha) {
        auto back = channel->setChannel(before);
        co_await std::move(back);
    }
    co_return passed;
}
