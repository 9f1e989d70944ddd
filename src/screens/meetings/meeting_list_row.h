#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/meetings/scheduled_call.h"
#include "providers/meetings/join_scheduled_meeting.h"
#include "providers/meetings/meeting_view_rules.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/common/snack_notice.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class CollapsibleSection;
class StateContainer;

struct MeetingListRowOptions
{
    bool hideRoomName = false;
    bool opensRoom = true;  // a tap opens the room, and Reschedule opens it first
    bool allowEdit = true;  // Edit and Reschedule may be offered
    std::function<void()> onLeave; // runs before the row leads elsewhere
};

// The conversation record a joined meeting's call opens in: the meeting's room id (else its own
// id), its title, of the meeting kind and private, with its participants.
ChatRoom meetingCallRoom(const ScheduledCall& meeting, Instant now);

// One upcoming meeting: title, time or "Ongoing", room name, Retry for a failed schedule or edit,
// Join while it can be joined, and the "Meeting actions" menu. Everything it shows is watched
// from the meetings state, the rooms, the teams and the feature policy.
class MeetingListRow : public QWidget
{
    Q_OBJECT

public:
    MeetingListRow(StateContainer& state, ScheduledCall meeting, MeetingListRowOptions options = {},
                   QWidget* parent = nullptr);
    ~MeetingListRow() override;

    void setMeeting(ScheduledCall meeting);
    const ScheduledCall& meeting() const { return _meeting; }
    void setNotice(NoticeSink notice) { _notice = std::move(notice); }
    void setJoinPorts(ScheduledMeetingJoinPorts ports) { _joinPorts = std::move(ports); }

    const MeetingRowView& view() const { return _view; }
    CallListTile* tile() const { return _tile; }
    CallJoinButton* joinButton() const { return _joinButton; }
    // The menu's labels in order ("" for the separator).
    QStringList menuLabels() const;
    void choose(MeetingRowEntry entry);

    [[nodiscard]] QCoro::Task<void> join();
    void openRoom();
    void openDetails();
    [[nodiscard]] QCoro::Task<void> reschedule();
    [[nodiscard]] QCoro::Task<void> cancel();

private:
    void render();
    void notice(const QString& text, int ms);
    std::optional<ChatRoom> room() const;

    StateContainer& _state;
    ScheduledCall _meeting;
    MeetingListRowOptions _options;
    NoticeSink _notice;
    ScheduledMeetingJoinPorts _joinPorts;
    MeetingRowView _view;
    CallListTile* _tile;
    QPointer<CallJoinButton> _joinButton;
    QString _trailingKey;
};

// A list of upcoming meeting rows, one per meeting keyed `keyPrefix` and its id, under `heading`
// when given; hidden while empty.
class MeetingRowsGroup : public QWidget
{
    Q_OBJECT

public:
    MeetingRowsGroup(StateContainer& state, QString heading, MeetingListRowOptions options, QWidget* parent = nullptr,
                     QString keyPrefix = QStringLiteral("meeting-"));

    void setMeetings(const QList<ScheduledCall>& meetings);
    QList<MeetingListRow*> rows() const;
    MeetingListRow* rowFor(const QString& meetingId) const;

Q_SIGNALS:
    void meetingsChanged(int count);

protected:
    StateContainer& state() const { return _state; }

private:
    StateContainer& _state;
    MeetingListRowOptions _options;
    QString _keyPrefix;
    QVBoxLayout* _rows;
    QList<QPointer<MeetingListRow>> _built;
};

// The calls lens's "Upcoming": the next upcoming meetings of the meetings state, rows opening rooms;
// nothing at all, not even the header, without any.
class UpcomingMeetingsGroup : public MeetingRowsGroup
{
    Q_OBJECT

public:
    explicit UpcomingMeetingsGroup(StateContainer& state, QWidget* parent = nullptr);

private:
    void refresh();
};

// The schedule dialog's "Upcoming": a section that starts open, its count beside the title, over
// rows (no room names, no edits, closing the dialog before they lead away) as tall as they are up
// to 220 points, then scrolling. Nothing at all without meetings.
class ScheduleDialogUpcoming : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxListHeight = 220;

    ScheduleDialogUpcoming(StateContainer& state, std::function<void()> onLeave, QWidget* parent = nullptr);

    void setMeetings(const QList<ScheduledCall>& meetings);
    QList<MeetingListRow*> rows() const { return _group->rows(); }
    MeetingListRow* rowFor(const QString& meetingId) const { return _group->rowFor(meetingId); }
    CollapsibleSection* section() const { return _section; }
    QScrollArea* list() const { return _list; }

private:
    void fitList();

    MeetingRowsGroup* _group;
    QScrollArea* _list;
    CollapsibleSection* _section = nullptr;
    QVBoxLayout* _column;
    int _count = -1;
};

} // namespace tolvik
