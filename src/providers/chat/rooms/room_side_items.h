#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/linked_work_views/linked_column_item.h"
#include "models/meetings/scheduled_call.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The items a room's side panel can show besides a thread, as the features
// that open them leave them. Each names the room it belongs to.

// A meeting being scheduled for a room, docked beside it.
struct SchedulePanelRequest
{
    QString roomId;
    QString title;
    QStringList memberIds;
    std::optional<QString> taskId;
    QString subtitle;
    std::optional<QString> titleSeed; // prefills the title; the fallback of the default title
    std::optional<ScheduledCall> meeting; // present: the panel edits this meeting
    bool operator==(const SchedulePanelRequest&) const = default;
};

// What the schedule-meeting dialog is opened for: a room (fixed) with its members, or none.
struct ScheduleDialogRequest
{
    std::optional<QString> roomId;
    std::optional<QStringList> participantIds;
    std::optional<QString> taskId;
    std::optional<QString> roomName;
    bool operator==(const ScheduleDialogRequest&) const = default;
};

// A meeting's details; shown beside whichever room is selected.
struct MeetingDetailsEntry
{
    ChatRoom chatRoom;
    // The room the details were docked beside: choosing another room takes them away.
    QString besideRoomId;
    ScheduledCall meeting;
    QList<ChatParticipant> participants;
    QStringList speakers;
    bool operator==(const MeetingDetailsEntry&) const = default;
};

// The notepad of a meeting row of a room.
struct MeetingNotepadEntry
{
    QString roomId;
    ChatMessage row;
    bool operator==(const MeetingNotepadEntry&) const = default;
};

// The live transcript of a call row of a room; `back` is the notepad it
// replaced, which the transcript's back action brings back.
struct LiveTranscriptEntry
{
    QString roomId;
    ChatMessage row;
    std::optional<MeetingNotepadEntry> back;
    bool operator==(const LiveTranscriptEntry&) const = default;
};

// A linked item shown in a room's side column.
struct RoomColumnItem
{
    LinkedColumnItem item;
    QString roomId;
    bool operator==(const RoomColumnItem& other) const
    {
        return item.sameAs(other.item) && roomId == other.roomId;
    }
};

extern const Provider<ValueNotifier<std::optional<SchedulePanelRequest>>> dockedSchedulePanelProvider;
extern const Provider<ValueNotifier<std::optional<MeetingDetailsEntry>>> meetingDetailsProvider;
extern const Provider<ValueNotifier<std::optional<LiveTranscriptEntry>>> liveTranscriptPaneProvider;
extern const Provider<ValueNotifier<std::optional<MeetingNotepadEntry>>> meetingNotepadProvider;
extern const Provider<ValueNotifier<std::optional<RoomColumnItem>>> roomColumnItemProvider;

} // namespace tolvik
