#include "services/community/community_unseen_keys.h"

#include "utils/prefs/preferences.h"

#include <QStringList>

namespace tolvik {

QString communityUnseenCountKey(const QString& userId, const QString& teamId)
{
    return QStringLiteral("community:unseen:") + userId + QLatin1Char(':') + teamId;
}

QString communityLastSeenKey(const QString& userId, const QString& teamId)
{
    return QStringLiteral("community:lastSeen:") + userId + QLatin1Char(':') + teamId;
}

void forgetCommunityUnseen(Preferences& prefs, const QString& userId)
{
    const QString count = QStringLiteral("community:unseen:") + userId + QLatin1Char(':');
    const QString seen = QStringLiteral("community:lastSeen:") + userId + QLatin1Char(':');
    const QStringList keys = prefs.keys();
    for (const QString& key : keys) {
        if (key.startsWith(count) || key.startsWith(seen))
            prefs.remove(key);
    }
}

} // namespace tolvik
