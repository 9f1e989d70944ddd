#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A person on a meeting or calendar entry. Only what the meeting guests'
// address links read of it so far.
struct CalendarPerson
{
    std::optional<QString> userId;
    std::optional<QString> memberId; // the workspace member an address is linked to
    bool linked = false;
    std::optional<QString> email;
    QString name; // the e-mail, or "Someone", when the wire name is empty
    bool organizer = false;
    std::optional<QString> response; // "yes", "maybe" or "no"

    // A copy shown as another member; `linked` is false whenever `memberId` is none.
    CalendarPerson named(std::optional<QString> newMemberId, QString newName, bool newLinked) const;

    static CalendarPerson fromJson(const Json& json);
    // The wire form again: fromJson of it gives this person back.
    Json toJson() const;
    // One person per object of a list; anything else gives none.
    static QList<CalendarPerson> listFromJson(const Json& value);

    bool operator==(const CalendarPerson&) const = default;
};

} // namespace tolvik
