#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

// What a "/call/:sessionId" link says about the call.
struct CallDeepLinkArgs
{
    QString sessionId;
    QString callerId;
    QString callerName = QStringLiteral("Caller");
    std::optional<QString> callerAvatarUrl;
    bool video = false;

    // "caller_id", "caller_name", "caller_avatar_url" and "call_type" ("video", else voice); an
    // empty value counts as missing.
    static CallDeepLinkArgs fromLink(QString sessionId, const QHash<QString, QString>& query);
    bool operator==(const CallDeepLinkArgs&) const = default;
};

} // namespace tolvik
