#include "models/user/chosen_status.h"

#include <QList>

namespace tolvik {

std::optional<QString> chosenStatusWire(std::optional<ChosenStatus> status)
{
    if (!status)
        return std::nullopt;
    switch (*status) {
    case ChosenStatus::busy: return QStringLiteral("busy");
    case ChosenStatus::dnd: return QStringLiteral("DND");
    case ChosenStatus::inMeeting: return QStringLiteral("in_meeting");
    case ChosenStatus::away: return QStringLiteral("away");
    }
    return std::nullopt;
}

std::optional<ChosenStatus> chosenStatusFromWire(const std::optional<QString>& wire)
{
    if (!wire)
        return std::nullopt;
    if (*wire == QLatin1String("busy"))
        return ChosenStatus::busy;
    if (*wire == QLatin1String("DND"))
        return ChosenStatus::dnd;
    if (*wire == QLatin1String("in_meeting"))
        return ChosenStatus::inMeeting;
    if (*wire == QLatin1String("away"))
        return ChosenStatus::away;
    return std::nullopt;
}

UserStatus effectiveStatusOf(std::optional<ChosenStatus> status)
{
    if (!status)
        return UserStatus::online;
    switch (*status) {
    case ChosenStatus::busy: return UserStatus::busy;
    case ChosenStatus::dnd: return UserStatus::dnd;
    case ChosenStatus::inMeeting: return UserStatus::inMeeting;
    case ChosenStatus::away: return UserStatus::away;
    }
    return UserStatus::online;
}

QColor userStatusColor(UserStatus status)
{
    switch (status) {
    case UserStatus::busy: return QColor(0xFF, 0x9F, 0x0A);
    case UserStatus::dnd: return QColor(0xFF, 0x45, 0x3A);
    case UserStatus::inMeeting: return QColor(0x5E, 0x5C, 0xE6);
    case UserStatus::online: return QColor(0x30, 0xD1, 0x58);
    case UserStatus::inCall: return QColor(0xBF, 0x5A, 0xF2);
    case UserStatus::away: return QColor(0xFF, 0xD6, 0x0A);
    case UserStatus::offline: return QColor(0x8E, 0x8E, 0x93);
    }
    return QColor(0x8E, 0x8E, 0x93);
}

QString userStatusWording(UserStatus status)
{
    switch (status) {
    case UserStatus::busy: return QStringLiteral("busy");
    case UserStatus::dnd: return QStringLiteral("do not disturb");
    case UserStatus::inMeeting: return QStringLiteral("in a meeting");
    case UserStatus::online: return QStringLiteral("online");
    case UserStatus::inCall: return QStringLiteral("in a call");
    case UserStatus::away: return QStringLiteral("away");
    case UserStatus::offline: return QStringLiteral("offline");
    }
    return {};
}

const QList<StatusOption>& statusOptions()
{
    static const QList<StatusOption> options{
        {std::nullopt, QStringLiteral("Online")},
        {ChosenStatus::busy, QStringLiteral("Busy")},
        {ChosenStatus::dnd, QStringLiteral("Do Not Disturb")},
        {ChosenStatus::inMeeting, QStringLiteral("In a Meeting")},
        {ChosenStatus::away, QStringLiteral("Away")},
    };
    return options;
}

} // namespace tolvik
