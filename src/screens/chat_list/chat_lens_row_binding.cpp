#include "screens/chat_list/chat_lens_row_binding.h"

#include "core/features/app_feature.h"
#include "models/chat/rooms/chat_lenses.h"
#include "models/meetings/scheduled_call.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/notifications/badge_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/time/clock.h"
#include "widgets/chat_list/chat_lens_controls.h"

#include <QTimer>


namespace tolvik {

ChatLensRowBinding::ChatLensRowBinding(StateContainer& state, ChatListLensRow& row)
    : QObject(&row), _state(&state), _row(row)
{
    auto again = [this](const auto&...) {
        // Several sources change in one turn: one count for all of them.
        if (_queued)
            return;
        _queued = true;
        QTimer::singleShot(0, this, [this] {
            _queued = false;
            recount();
        });
    };
    listen(state.read(featurePolicyDecisionProvider(AppFeature::calendar)), this, again);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)), this, again);
    listen(state.read(chatRoomsProvider), this, again);
    listen(state.read(archivedChatRoomsProvider), this, again);
    listen(state.read(meetingsProvider), this, again);
    listen(state.read(missedCallCountProvider), this, again);
    recount();
}

void ChatLensRowBinding::recount()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    ChatLensGates gates;
    gates.calendar = state.read(featurePolicyDecisionProvider(AppFeature::calendar)).state().available;
    gates.inboxUpdates = state.read(featurePolicyDecisionProvider(AppFeature::chatInboxUpdates)).state().available;
    // Counted through the tallies the rooms' tree keeps: a new list recounts only its new nodes,
    // where a walk would flatten (and later free) every room of each new list.
    const ChatRoomList& rooms = state.read(chatRoomsProvider).state();
    ChatLensCounts counts;
    counts.missedCalls = state.read(missedCallCountProvider).state();
    const Instant now = Clock::instance().now();
    for (const ScheduledCall& meeting : state.read(meetingsProvider).state().upcoming)
        if (isMeetingBannerVisible(meeting, now))
            ++counts.upcomingMeetings;
    counts.mail = int(rooms.tally(ChatRoomList::unreadMail, countsInUnreadMail));
    counts.updates = gates.inboxUpdates ? int(rooms.tally(ChatRoomList::unreadUpdates, countsInUnreadUpdates)) : 0;
    counts.archived = archivedLensCount(state.read(archivedChatRoomsProvider).state());
    _row.setLenses(chatLensOrder(gates), counts);
}

} // namespace tolvik
