#include "models/user/user_status.h"

namespace tolvik {

QString userStatusText(UserStatus status)
{
    const char* name = "offline";
    switch (status) {
    case UserStatus::busy: name = "busy"; break;
    case UserStatus::dnd: name = "dnd"; break;
    case UserStatus::inMeeting: name = "inMeeting"; break;
    case UserStatus::online: name = "online"; break;
    case UserStatus::inCall: name = "inCall"; break;
    case UserStatus::away: name = "away"; break;
    case UserStatus::offline: name = "offline"; break;
    }
    return QStringLiteral("UserStatus.") + QLatin1String(name);
}

QString userActivityText(UserActivity activity)
{
    switch (activity) {
    case UserActivity::inCall: break;
    }
    return QStringLiteral("UserActivity.inCall");
}

} // namespace tolvik
