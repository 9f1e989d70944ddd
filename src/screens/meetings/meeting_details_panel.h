#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/meetings/scheduled_call.h"
#include "providers/meetings/join_scheduled_meeting.h"
#include "widgets/common/snack_notice.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;
class ThemedLabel;

struct MeetingDetailsInputs
{
    ScheduledCall meeting; // as the opener knew it
    std::optional<ChatRoom> chatRoom;
    QList<ChatParticipant> participants;
    std::optional<QString> currentUserId;
    // The recorded call's speakers as their names or labels ("Speaker A"), when the opener has them.
    std::optional<QStringList> speakers;
    QWidget* extras = nullptr; // appended at the bottom; the panel takes it
    std::function<void()> onClose;
};

// One person of the attendee list: a name and how they answered the invitation.
struct MeetingAttendee
{
    QString key; // user id or address
    QString name;
    QString state; // "Organizer", an invitation status, or empty

    bool operator==(const MeetingAttendee&) const = default;
};

// The speakers whose name is an unnamed label ("Speaker A") or not among `knownNames`
// (compared trimmed and lower-cased), in order.
QStringList speakersBeyondAttendees(const QStringList& speakers, const QStringList& knownNames);

// One scheduled meeting: title and live dot, day and time, where it came from, who is invited and
// how they answered, its speakers, and Join, Copy link, Reschedule, Edit and invite by e-mail. It
// always shows the meetings state's copy of the meeting when there is one.
class MeetingDetailsPanel : public QWidget
{
    Q_OBJECT

public:
    MeetingDetailsPanel(StateContainer& state, MeetingDetailsInputs inputs, QWidget* parent = nullptr);
    ~MeetingDetailsPanel() override;

    // The meetings state's copy, else the opener's.
    ScheduledCall liveMeeting() const;
    void setNotice(NoticeSink notice) { _notice = std::move(notice); }
    void setJoinPorts(ScheduledMeetingJoinPorts ports) { _joinPorts = std::move(ports); }
    // Replaces the e-mail invitation (tests); throws with the reason.
    void setEmailInvite(std::function<QCoro::Task<void>(QString meetingId, QString address)> invite)
    {
        _emailInvite = std::move(invite);
    }

    QString titleText() const;
    QString timeLineText() const;
    QString contextLineText() const;
    bool liveDotLit() const { return _live; }
    AppButton* joinButton() const { return _join; }
    AppButton* copyButton() const { return _copy; }
    AppButton* rescheduleButton() const { return _reschedule; }
    AppButton* editButton() const { return _edit; }
    QWidget* inviteSection() const { return _inviteSection; }
    QLineEdit* emailField() const { return _email; }
    AppButton* sendButton() const { return _send; }
    QString peopleHeading() const { return _peopleHeading; }
    const QList<MeetingAttendee>& attendees() const { return _attendees; }
    const QStringList& speakerRows() const { return _speakerRows; }
    bool joining() const { return _joining; }
    bool sending() const { return _sending; }

    [[nodiscard]] QCoro::Task<void> join();
    void copyLink();
    [[nodiscard]] QCoro::Task<void> reschedule();
    void edit();
    [[nodiscard]] QCoro::Task<void> sendEmailInvite();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // "Meeting details" with its close, or inside a linked column's item that item's back control
    // and actions.
    QWidget* makeHeader();
    void rebuildHeader();
    void render();
    void renderActions();
    void renderPeople();
    void refreshSend();
    void notice(const QString& text, int ms);
    std::optional<QString> viewer() const;
    std::optional<QString> roleInRoomTeam() const;
    QString organizerName() const;
    std::optional<QString> attendeeName(const QString& id) const;
    void preloadPeople();

    StateContainer& _state;
    MeetingDetailsInputs _in;
    QWidget* _header = nullptr;
    bool _headerInItem = false;
    NoticeSink _notice;
    ScheduledMeetingJoinPorts _joinPorts;
    std::function<QCoro::Task<void>(QString, QString)> _emailInvite;
    bool _joining = false;
    bool _sending = false;
    bool _rescheduling = false;
    bool _live = false;
    QSet<QString> _preloaded;
    ThemedLabel* _title;
    QWidget* _dot;
    ThemedLabel* _timeLine;
    ThemedLabel* _context;
    QWidget* _actions;
    AppButton* _join;
    AppButton* _copy;
    AppButton* _reschedule;
    AppButton* _edit;
    QVBoxLayout* _peopleHome;
    QWidget* _people = nullptr;
    QString _peopleHeading;
    QList<MeetingAttendee> _attendees;
    QStringList _speakerRows;
    QWidget* _inviteSection;
    QLineEdit* _email;
    AppButton* _send;
};

// Docks the details beside the selected room from 768 points on (clearing the thread, directory,
// notepad, live transcript and linked item there), else pushes them as a page; completes when the
// page closes, or at once when docked.
[[nodiscard]] QCoro::Task<void> showMeetingDetails(QWidget* context, StateContainer& state, MeetingDetailsInputs inputs,
                                                   bool asPage = false);

// Finds the meeting among the upcoming ones, else asks the backend through the window's account;
// "Could not open the meeting" when neither has it.
struct MeetingDetailsOpening
{
    std::optional<ChatRoom> room;
    bool asPage = false;
    std::optional<QString> currentUserId;
    QList<ChatParticipant> participants;
    std::optional<QStringList> speakers;
    NoticeSink notice;
};
[[nodiscard]] QCoro::Task<void> openMeetingDetailsById(QWidget* context, StateContainer& state, QString meetingId,
                                                       MeetingDetailsOpening opening = {});

} // namespace tolvik
