#pragma once

#include <QString>

namespace tolvik {

// A person's presence; the order is the members' index.
enum class UserStatus { busy, dnd, inMeeting, online, inCall, away, offline };

// The one activity the application reports of the signed-in user.
enum class UserActivity { inCall };

// "UserStatus.inMeeting", "UserActivity.inCall".
QString userStatusText(UserStatus status);
QString userActivityText(UserActivity activity);

} // namespace tolvik
