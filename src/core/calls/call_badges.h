#pragma once

#include "core/calls/call_roster.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

enum class CallBadgeTone { neutral, destructive, success };

// A small circular status badge of a person in the call; the label is its accessible name too.
struct CallBadge
{
    QString label;
    char32_t icon = 0;
    CallBadgeTone tone = CallBadgeTone::neutral;
    // A spinner instead of the icon.
    bool spinning = false;

    bool operator==(const CallBadge&) const = default;
};

// A person's badges in display order: "Connecting", "Didn't connect", "Reconnecting", "On hold"
// (by presence), "Muted", "Speaking", "Sharing screen", "Muted for you".
QList<CallBadge> personBadges(const CallPerson& person, bool mutedForMe = false, bool sharing = false);
QStringList callBadgeLabels(const QList<CallBadge>& badges);

} // namespace tolvik
