#pragma once

#include "utils/json/json.h"

#include <QByteArray>

#include <string_view>

namespace tolvik {

// Older builds kept server answers in the preferences under these keys, one of them tens of
// megabytes: the calendar's ranges ("calendar_ranges_v1_<user>") and the computers lists
// ("computers:<user>:computers[:<workspace>]", "computers:<user>:needs-input"). Never a preference.
bool isRetiredAnswerPreference(std::string_view key);

struct PreferenceEntries
{
    Json values = Json::object();
    bool whole = false; // one object and nothing else, every entry read
    int unread = 0;     // retired answers stepped over
};

// The top-level entries of a preferences file ("key": value), in order, up to the first one that
// does not read: a truncated or scribbled file keeps what came before the damage. A retired
// answer's value is stepped over without being built, so a file older builds filled costs a scan
// of its bytes, not a parse. A whole file reads as the object parsing it makes, less the answers.
PreferenceEntries readPreferenceEntries(const QByteArray& data);

} // namespace tolvik
