#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// A person an event note names, spelled as the note spells it.
struct EventNotePerson
{
    QString id;
    QString name;
    bool operator==(const EventNotePerson&) const = default;
};

// A stretch of a note's text, plain or naming one person.
struct EventNoteRun
{
    std::optional<QString> personId;
    QString text;
    bool operator==(const EventNoteRun&) const = default;
};

} // namespace tolvik
