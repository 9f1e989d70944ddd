#include "core/calls/call_link_args.h"

#include <utility>

namespace tolvik {

CallDeepLinkArgs CallDeepLinkArgs::fromLink(QString sessionId, const QHash<QString, QString>& query)
{
    CallDeepLinkArgs args;
    args.sessionId = std::move(sessionId);
    args.callerId = query.value(QStringLiteral("caller_id"));
    const QString name = query.value(QStringLiteral("caller_name")).trimmed();
    if (!name.isEmpty())
        args.callerName = name;
    const QString avatar = query.value(QStringLiteral("caller_avatar_url"));
    if (!avatar.isEmpty())
        args.callerAvatarUrl = avatar;
    args.video = query.value(QStringLiteral("call_type")) == QLatin1String("video");
    return args;
}

} // namespace tolvik
