#pragma once

#include "models/calendar/calendar_person.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tolvik {

// Wire names are the member names, except CalendarApp::inPerson ("in_person").
enum class CalendarMeetingStatus { scheduled, started, completed, cancelled, missed };
enum class CalendarSource { tolvik, google, email, device }; // device: recorded on this computer
enum class CalendarCallStatus { live, completed, missed, declined };
enum class TrackedSource { timer, manual, session };
enum class CalendarResponse { yes, maybe, no };
enum class CalendarApp { tolvik, meet, zoom, teams, webex, slack, whatsapp, inPerson, upload };

// The member whose wire name equals the value; none for anything else.
std::optional<CalendarResponse> calendarResponseTryParse(const Json& value);
std::optional<CalendarApp> calendarAppTryParse(const Json& value);
QString calendarResponseName(CalendarResponse response);
// The wire name ("tolvik", "in_person", ...).
QString calendarAppWireName(CalendarApp app);

struct CalendarTaskRef
{
    QString id;
    QString title;
    bool operator==(const CalendarTaskRef&) const = default;
};

// What a held meeting left behind.
struct CalendarHeld
{
    int durationSeconds = 0;
    bool recorded = false;
    bool notesReady = false;
    int unnamedSpeakers = 0;
    int tasksMade = 0;
    bool operator==(const CalendarHeld&) const = default;
};

struct CalendarResponseCounts
{
    int yes = 0;
    int maybe = 0;
    int no = 0;
    int none = 0;
    bool operator==(const CalendarResponseCounts&) const = default;
};

struct CalendarLive
{
    int participants = 0;
    QString sessionId;
    bool operator==(const CalendarLive&) const = default;
};

struct CalendarCapture
{
    bool recording = false;
    QString sessionId;
    bool operator==(const CalendarCapture&) const = default;
};

struct CalendarMeetingItem
{
    QString id;
    QString title;
    Instant startAt;
    Instant endAt;
    bool allDay = false;
    CalendarMeetingStatus status = CalendarMeetingStatus::scheduled;
    CalendarSource source = CalendarSource::tolvik;
    std::optional<CalendarApp> app;
    std::optional<QString> roomId;
    std::optional<QString> organizerId;
    std::optional<QString> externalOrganizerEmail;
    std::optional<QString> externalLink;
    std::optional<QString> meetingLink;
    std::optional<QString> meetingCode;
    bool editable = true;
    std::optional<QString> editBlockedReason;
    bool busy = true;
    bool onGoogle = false;
    std::optional<CalendarTaskRef> task;
    QList<CalendarPerson> people;
    int peopleCount = 0;
    std::optional<CalendarResponse> myResponse;
    CalendarResponseCounts responseCounts;
    std::optional<CalendarHeld> held;
    std::optional<CalendarLive> live;
    std::optional<CalendarCapture> capture;
    bool recordCapture = true;
    int trackedSeconds = 0;
    bool declined = false;

    QString key() const { return QStringLiteral("meeting:") + id; }
    // A given `record` replaces recordCapture; a given `response` replaces myResponse and sets
    // declined to whether it is no.
    CalendarMeetingItem copy(std::optional<bool> record = std::nullopt,
                             std::optional<CalendarResponse> response = std::nullopt) const;
    bool operator==(const CalendarMeetingItem&) const = default;
};

struct CalendarCounterpart
{
    QString name;
    std::optional<QString> userId;
    bool operator==(const CalendarCounterpart&) const = default;
};

struct CalendarCallItem
{
    QString id; // the call's session id
    Instant startAt;
    std::optional<Instant> endAt; // none while the call runs
    CalendarCallStatus status = CalendarCallStatus::completed;
    bool outgoing = true;
    std::optional<CalendarCounterpart> counterpart;
    std::optional<QString> roomId;
    std::optional<CalendarApp> app;
    bool notesReady = false;
    int trackedSeconds = 0;

    QString key() const { return QStringLiteral("call:") + id; }
    bool operator==(const CalendarCallItem&) const = default;
};

struct CalendarDueItem
{
    QString id;
    QString title;
    QString dueDate; // as sent: a calendar date or a full timestamp
    std::optional<Instant> startAt;
    std::optional<Instant> endAt;
    CalendarSource source = CalendarSource::tolvik;

    QString key() const { return QStringLiteral("due:") + id; }
    bool operator==(const CalendarDueItem&) const = default;
};

struct CalendarTrackedItem
{
    QString id;
    std::optional<CalendarTaskRef> task;
    Instant startAt;
    std::optional<Instant> endAt; // none while the timer runs
    TrackedSource source = TrackedSource::timer;

    QString key() const { return QStringLiteral("tracked:") + id; }
    bool operator==(const CalendarTrackedItem&) const = default;
};

// One calendar entry; code that handles entries switches over exactly these four kinds.
using CalendarItem = std::variant<CalendarMeetingItem, CalendarCallItem, CalendarDueItem, CalendarTrackedItem>;

// "meeting:", "call:", "due:" or "tracked:" and the id: the entry's identity everywhere.
QString calendarItemKey(const CalendarItem& item);

// None when the value is not an object, names no known "kind" or lacks a required field. Never
// throws: a malformed optional field takes its default.
std::optional<CalendarItem> parseCalendarItem(const Json& value);

// The entries of one range answer, in the server's order.
struct CalendarEntries
{
    QList<CalendarItem> items;

    // A body that is not an object, or whose "items" is not a list, has no entries.
    static CalendarEntries fromJson(const Json& body);
};

} // namespace tolvik
