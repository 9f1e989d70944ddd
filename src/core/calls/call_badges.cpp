#include "core/calls/call_badges.h"

namespace tolvik {

namespace {

constexpr char32_t kBadgeHangUp = 0xE138;    // phone-off
constexpr char32_t kBadgeReconnect = 0xE144; // refresh-ccw
constexpr char32_t kBadgeHold = 0xE12E;      // pause
constexpr char32_t kBadgeMicOff = 0xE119;    // mic-off
constexpr char32_t kBadgeWaves = 0xE55A;     // audio-lines
constexpr char32_t kBadgeScreen = 0xE14F;    // screen-share
constexpr char32_t kBadgeSilenced = 0xE1AC;  // volume-x

} // namespace

QList<CallBadge> personBadges(const CallPerson& person, bool mutedForMe, bool sharing)
{
    QList<CallBadge> badges;
    switch (person.presence) {
    case CallPresence::connecting:
        badges.append({QStringLiteral("Connecting"), 0, CallBadgeTone::neutral, true});
        break;
    case CallPresence::failed:
        badges.append({QStringLiteral("Didn't connect"), kBadgeHangUp, CallBadgeTone::neutral, false});
        break;
    case CallPresence::reconnecting:
        badges.append({QStringLiteral("Reconnecting"), kBadgeReconnect, CallBadgeTone::neutral, false});
        break;
    case CallPresence::onHold:
        badges.append({QStringLiteral("On hold"), kBadgeHold, CallBadgeTone::neutral, false});
        break;
    case CallPresence::connected:
        break;
    }
    if (person.muted)
        badges.append({QStringLiteral("Muted"), kBadgeMicOff, CallBadgeTone::destructive, false});
    if (person.speaking)
        badges.append({QStringLiteral("Speaking"), kBadgeWaves, CallBadgeTone::success, false});
    if (sharing)
        badges.append({QStringLiteral("Sharing screen"), kBadgeScreen, CallBadgeTone::neutral, false});
    if (mutedForMe)
        badges.append({QStringLiteral("Muted for you"), kBadgeSilenced, CallBadgeTone::neutral, false});
    return badges;
}

QStringList callBadgeLabels(const QList<CallBadge>& badges)
{
    QStringList labels;
    for (const CallBadge& badge : badges)
        labels.append(badge.label);
    return labels;
}

} // namespace tolvik
