#include "providers/chat/rooms/room_side_items.h"

namespace tolvik {

namespace {

template <typename T>
auto roomSideItemNone()
{
    return [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<T>>>(std::nullopt); };
}

} // namespace

const Provider<ValueNotifier<std::optional<SchedulePanelRequest>>> dockedSchedulePanelProvider{
    "dockedSchedulePanelProvider", roomSideItemNone<SchedulePanelRequest>()};
const Provider<ValueNotifier<std::optional<MeetingDetailsEntry>>> meetingDetailsProvider{
    "meetingDetailsProvider", roomSideItemNone<MeetingDetailsEntry>()};
const Provider<ValueNotifier<std::optional<LiveTranscriptEntry>>> liveTranscriptPaneProvider{
    "liveTranscriptPaneProvider", roomSideItemNone<LiveTranscriptEntry>()};
const Provider<ValueNotifier<std::optional<MeetingNotepadEntry>>> meetingNotepadProvider{
    "meetingNotepadProvider", roomSideItemNone<MeetingNotepadEntry>()};
const Provider<ValueNotifier<std::optional<RoomColumnItem>>> roomColumnItemProvider{
    "roomColumnItemProvider", roomSideItemNone<RoomColumnItem>()};

} // namespace tolvik
