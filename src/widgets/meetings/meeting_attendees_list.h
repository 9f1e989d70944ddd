#pragma once

#include "models/calendar/calendar_person.h"
#include "models/calendar/meeting_invite.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/user/user.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

// A voice heard in the meeting's transcript; `pill` makes the control that names it, when there is one.
struct MeetingSpeakerEntry
{
    QString name;
    bool unnamed = false;
    std::function<QWidget*()> pill;
};

// A calendar guest as the address links show it: the identity to show, whether the address can be
// linked at all (an address and the feature on), whether a write is in flight and its last error.
struct CalendarGuestEntry
{
    CalendarPerson person;
    bool linkable = false;
    bool busy = false;
    std::optional<QString> error;
};

struct MeetingAttendeesData
{
    QStringList attendeeIds;
    std::optional<QString> hostId;
    QList<ChatParticipant> roomParticipants;
    std::optional<QString> viewerId;
    QMap<QString, User> users;
    QStringList invitedEmails;
    QString title = QStringLiteral("Invited");
    QMap<QString, MeetingInvite> invites; // by lower-case address or by user id
    QList<MeetingSpeakerEntry> speakers;
    QList<CalendarGuestEntry> calendarGuests;
};

// One line of the list: the leading avatar and name, a trailing label, an optional action and the
// lines under it. A label with a reason toggles that reason under the line.
class MeetingAttendeeRow : public QWidget
{
    Q_OBJECT

public:
    MeetingAttendeeRow(QWidget* leading, std::optional<QString> label, std::optional<MeetingInvite> invite,
                       QWidget* action = nullptr, std::optional<QString> error = std::nullopt, QWidget* parent = nullptr);

    bool showingWhy() const { return _showWhy; }
    bool canShowWhy() const;
    void toggleWhy();
    QString labelText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> _label;
    std::optional<MeetingInvite> _invite;
    bool _showWhy = false;
    QLabel* _why = nullptr;
    QLabel* _labelView = nullptr;
};

// The people of a meeting's details: attendees with who hosts and how their invitation went, the
// calendar event's guests, the transcript's speakers and the people invited by e-mail. It only shows
// values; linking a guest's address is asked for by signal.
class MeetingAttendeesList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxShown = 5;
    static constexpr int kMaxGuests = 10;

    explicit MeetingAttendeesList(QWidget* parent = nullptr);
    void setData(MeetingAttendeesData data);
    const MeetingAttendeesData& data() const { return _data; }

    static std::optional<QString> trailingLabel(const std::optional<MeetingInvite>& invite, bool host);
    static std::optional<QString> guestLabel(const CalendarPerson& person);
    static QString deliveryText(const MeetingInvite& invite);

Q_SIGNALS:
    void linkRequested(CalendarPerson person);
    void unlinkRequested(CalendarPerson person);

private:
    void rebuild();
    QWidget* attendeeRow(const QString& id);
    QWidget* guestRow(const CalendarGuestEntry& guest);
    QWidget* speakerRow(const MeetingSpeakerEntry& speaker);
    QWidget* emailRow(const QString& address);

    MeetingAttendeesData _data;
    QWidget* _body = nullptr;
};

} // namespace tolvik
