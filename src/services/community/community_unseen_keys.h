#pragma once

#include <QString>

namespace tolvik {

class Preferences;

// Where the unseen count of a workspace's feed is kept on this device, per user and workspace.
QString communityUnseenCountKey(const QString& userId, const QString& teamId);
QString communityLastSeenKey(const QString& userId, const QString& teamId);
// Removes every unseen count and last visit kept for the user.
void forgetCommunityUnseen(Preferences& prefs, const QString& userId);

} // namespace tolvik
