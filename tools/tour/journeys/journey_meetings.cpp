// Scheduling from a room: in General (on the alpha channel, where smart scheduling is offered) the
// header's "Schedule meeting" docks the schedule panel, the stand-in's availability paints slots,
// the first free one is picked and booked, the room's upcoming meetings count it, and its upcoming
// row opens the meeting's details beside the room.
#include "journeys.h"
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "core/features/build_channel.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/meetings/schedule_panel.h"
#include "screens/meetings/meeting_details_panel.h"
#include "screens/meetings/meeting_list_row.h"
#include "providers/meetings/meetings_notifier.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>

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

tolvik::AppButton* journeyMeetingsOpenSlot(QWidget* window)
{
    tolvik::SchedulePanel* panel = journeyMeetingsPanel(window);
    if (!panel)
        return nullptr;
    for (tolvik::AppButton* slot : panel->calendarCard()->slotButtons())
        if (slot->isVisible() && slot->interactionEnabled())
            return slot;
    return nullptr;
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
    if (channel && before != tolvik::BuildChannel::alpha) {
        auto back = channel->setChannel(before);
        co_await std::move(back);
    }
    co_return true;
}
