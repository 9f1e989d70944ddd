#pragma once

#include "models/user/user_status.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The status a user picked; none means online.
enum class ChosenStatus { busy, dnd, inMeeting, away };

// The wire value of the "status" field: "busy", "DND", "in_meeting", "away";
// none for online (sent as null).
std::optional<QString> chosenStatusWire(std::optional<ChosenStatus> status);
// The reverse; an unknown or absent value is none.
std::optional<ChosenStatus> chosenStatusFromWire(const std::optional<QString>& wire);

UserStatus effectiveStatusOf(std::optional<ChosenStatus> status);
// Fixed colours of statuses, the same in every theme.
QColor userStatusColor(UserStatus status);
// "busy", "do not disturb", "in a meeting", "online", "in a call", "away", "offline".
QString userStatusWording(UserStatus status);

struct StatusOption
{
    std::optional<ChosenStatus> status;
    QString label;
};
// "Online", "Busy", "Do Not Disturb", "In a Meeting", "Away", in this order.
const QList<StatusOption>& statusOptions();

} // namespace tolvik
