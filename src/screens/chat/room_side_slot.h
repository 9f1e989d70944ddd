#pragma once

#include "core/layout/room_side_layout.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QVBoxLayout>

namespace tolvik {

class PaneWidthNotifier;
class ResizablePane;
class StateContainer;

// How the side panel builds each item's view; the features that own the
// views install them. An item whose view is not installed is not shown.
struct RoomSideViews
{
    // The thread beside the room (pane "secondary"); `created` takes the room a pending thread became.
    std::function<QWidget*(StateContainer& state, ChatRoom thread, std::function<void(ChatRoom)> created)> thread;
    std::function<QWidget*(StateContainer& state, ChatRoom room)> directory;
    // Turns a built directory to another room; false: it is built anew.
    std::function<bool(QWidget* directory, const ChatRoom& room)> retargetDirectory;
    std::function<QWidget*(StateContainer& state, MeetingDetailsEntry entry)> meetingDetails;
    std::function<QWidget*(StateContainer& state, LiveTranscriptEntry entry)> liveTranscript;
    std::function<QWidget*(StateContainer& state, MeetingNotepadEntry entry)> notepad;
    // A live meeting's frame on narrow windows: its bare notepad, whose transcript link calls
    // `onTranscript` (none: the notepad decides); the transcript view, gone back from through
    // `onClose` (nullptr when the transcript document opened from the chat instead); whether a
    // transcript is offered for the call message.
    std::function<QWidget*(StateContainer& state, MeetingNotepadEntry entry, std::function<void()> onTranscript)>
        meetingNotepad;
    std::function<QWidget*(StateContainer& state, MeetingNotepadEntry entry, std::function<void()> onClose,
                           QWidget* context)>
        meetingTranscript;
    std::function<bool(StateContainer& state, const ChatMessage& row)> offersMeetingTranscript;
    // The call's transcript pushed as a page (narrow windows, no room shown).
    std::function<void(QWidget* context, StateContainer& state, const ChatMessage& call)> pushCallTranscript;
    // The meeting notepad of a call pushed as a page, the same way.
    std::function<void(QWidget* context, StateContainer& state, const ChatMessage& call)> pushMeetingNotepad;
    std::function<QWidget*(StateContainer& state, RoomColumnItem item)> linkedItem;
    std::function<QWidget*(StateContainer& state, SchedulePanelRequest request)> schedulePanel;
    // The schedule panel as a sheet, for windows too narrow to dock it.
    std::function<void(QWidget* context, StateContainer& state, SchedulePanelRequest request)> showSchedulePanel;
    // Moves a built docked schedule panel (as `schedulePanel` made it) into a side sheet over the
    // room, for a window narrowed under it: what was typed stays; it closes with the sheet.
    std::function<void(QWidget* context, QWidget* panel)> coverWithSchedulePanel;
    // The schedule-meeting dialog, used while smart scheduling is off.
    std::function<void(QWidget* context, StateContainer& state, ScheduleDialogRequest request)> showScheduleDialog;
    // The calls lens's row of an upcoming meeting, and binding it to a meeting.
    std::function<QWidget*(StateContainer& state, QWidget* parent)> upcomingMeetingRow;
    std::function<void(QWidget* row, const ScheduledCall& meeting)> bindUpcomingMeetingRow;
    // The calls lens's Record control (meeting capture's), placed in its header.
    std::function<QWidget*(StateContainer& state, QWidget* parent)> recordMeetingButton;
    // The header button moving a recorded meeting of this room (or thread) into the small window and back.
    std::function<QWidget*(StateContainer& state, const QString& roomId, const std::optional<QString>& threadId,
                           QWidget* parent)>
        meetingWindowToggle;
    // Turns a built toggle to another room or thread (a header switching rooms in place).
    std::function<void(QWidget* toggle, const QString& roomId, const std::optional<QString>& threadId)>
        retargetMeetingWindowToggle;
    // A meeting's details by its id (a thread row's meeting link).
    std::function<void(QWidget* context, StateContainer& state, const QString& meetingId)> openMeetingDetails;
    // The card a transcript draws for a meeting-proposal message; nullptr for other messages.
    std::function<QWidget*(StateContainer& state, const ChatMessage& message, QWidget* parent)> meetingProposalCard;
    // Release and review cards in an agent's reply (the release feature's): whether they are drawn for
    // the account, and each card's row; nullptr for other messages. `context` opens tasks and threads.
    std::function<bool(StateContainer& state)> releaseCardsOn;
    std::function<QWidget*(StateContainer& state, const ChatMessage& message, QWidget* context)> releaseCardRow;
    std::function<QWidget*(StateContainer& state, const ChatMessage& message, QWidget* context)> releaseReviewCardRow;
};

extern const Provider<ValueNotifier<std::shared_ptr<const RoomSideViews>>> roomSideViewsProvider;

// The installed release cards: off, and no row, until the release feature installs them.
bool releaseCardsShown(StateContainer& state);
QWidget* releaseCardRowIn(StateContainer& state, const ChatMessage& message, QWidget* context);
QWidget* releaseReviewCardRowIn(StateContainer& state, const ChatMessage& message, QWidget* context);

// The primary room screen's area: the room beside one side item (schedule
// panel, thread, meeting details, live transcript, notepad, linked item, in
// that order of precedence) over the room's threads directory. Decides the
// split by `planRoomSide`, covers the room when the area is too narrow, moves
// the header above room and directory when only the directory shows, and
// publishes the screen's viewport width to both columns.
class RoomSideSlot : public QWidget
{
    Q_OBJECT

public:
    // `room` is the room's column; `header` moves between `headerHome` (its
    // place in that column) and the top of this slot.
    RoomSideSlot(StateContainer& state, QWidget* room, QWidget* header, QVBoxLayout* headerHome,
                 QWidget* parent = nullptr);

    const RoomSidePlan& plan() const { return _plan; }
    // The key of the item shown ("secondary_node_<id>", "schedule-panel-<room>", ...), empty without one.
    QString itemKey() const { return _itemKey; }
    QWidget* itemView() const { return _itemView; }
    QWidget* directoryView() const { return _directoryView; }
    ResizablePane* sidePane() const { return _sidePane; }
    bool headerOutside() const { return _plan.headerOutside; }
    // The plan this area would have with `room` selected and no side item open.
    RoomSidePlan planWith(const ChatRoom& room) const;
    // While no room is shown, the hidden header goes where a room with `plan` puts it, so
    // that room finds it there, styled.
    void placeHiddenHeaderFor(const RoomSidePlan& plan);
    // While no room is shown, lays out the hidden header and side pane where a room with `plan`
    // puts them once the slot is `height` tall, so that room shows them as they are; returns the
    // size the room's column then takes.
    QSize layOutHiddenFor(const RoomSidePlan& plan, int height);

    // The header's side-column toggle: hides the directory (and a linked item) for this room, or shows it.
    void toggleLinkedColumn();

Q_SIGNALS:
    // The plan changed (the header shows the side-column toggle from it).
    void planChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item
    {
        QString key;
        std::function<QWidget*()> build;
    };
    std::optional<Item> currentItem() const;
    std::optional<ChatRoom> selectedRoom() const;
    RoomSideInputs inputsFor(const std::optional<ChatRoom>& selected, const std::optional<Item>& item) const;
    static RoomSidePlan planOf(const RoomSideInputs& in, const RoomSideViews& views);
    void refresh();
    void place();
    // A docked schedule panel the area no longer fits goes over the room in a sheet, and comes
    // back to the dock once it fits again, the same widget both ways so nothing typed is lost.
    void moveSchedulePanel(const std::optional<ChatRoom>& selected, const RoomSideViews& views);
    // Once the window has painted, a directory made offstage for the first room that needs one.
    void warmUp();
    double paneWidth() const;
    // The band the header takes above room and directory.
    int headerBand() const;

    StateContainer& _state;
    QPointer<QWidget> _room;
    QPointer<QWidget> _header;
    QPointer<QVBoxLayout> _headerHome;
    QWidget* _side = nullptr;
    ResizablePane* _sidePane = nullptr;
    QPointer<QWidget> _itemView;
    QPointer<QWidget> _directoryView;
    // Made at idle, hidden, and turned to the first room whose directory shows.
    QPointer<QWidget> _spareDirectory;
    QPointer<QWidget> _watchedWindow;
    bool _warmUpAsked = false;
    QString _itemKey;
    QString _directoryKey;
    RoomSidePlan _plan;
    // The schedule panel moved over the room, and the request it was docked by.
    QPointer<QWidget> _coveringPanel;
    std::optional<SchedulePanelRequest> _coveringRequest;
    bool _dockFits = true;
    bool _scheduleDocked = false;
    bool _refreshing = false;
};

} // namespace tolvik
