#include "models/sharing/access_level.h"

namespace tolvik {

QString accessLevelName(AccessLevel level)
{
    switch (level) {
    case AccessLevel::Viewer: return QStringLiteral("AccessLevel.viewer");
    case AccessLevel::Commenter: return QStringLiteral("AccessLevel.commenter");
    case AccessLevel::Member: return QStringLiteral("AccessLevel.member");
    case AccessLevel::Manager: return QStringLiteral("AccessLevel.manager");
    }
    return {};
}

QString accessLevelDefaultLabel(AccessLevel level)
{
    switch (level) {
    case AccessLevel::Viewer: return QStringLiteral("Can view");
    case AccessLevel::Commenter: return QStringLiteral("Can comment");
    case AccessLevel::Member: return QStringLiteral("Can edit");
    case AccessLevel::Manager: return QStringLiteral("Full access");
    }
    return {};
}

QString accessLevelDescription(AccessLevel level)
{
    switch (level) {
    case AccessLevel::Viewer: return QStringLiteral("Can open it and read its history. Their AI can read it.");
    case AccessLevel::Commenter: return QStringLiteral("Can read and comment, not edit.");
    case AccessLevel::Member: return QStringLiteral("Can read, comment and change it.");
    case AccessLevel::Manager: return QStringLiteral("Can edit and decide who else can open it.");
    }
    return {};
}

char32_t accessLevelIcon(AccessLevel level)
{
    // eye, message-circle, pencil, shield-check
    switch (level) {
    case AccessLevel::Viewer: return 0xE0BA;
    case AccessLevel::Commenter: return 0xE116;
    case AccessLevel::Member: return 0xE1F9;
    case AccessLevel::Manager: return 0xE1FF;
    }
    return 0xE0BA;
}

SharePermission toSharePermission(AccessLevel level)
{
    return static_cast<SharePermission>(static_cast<int>(level));
}

AccessLevel toAccessLevel(SharePermission permission)
{
    return static_cast<AccessLevel>(static_cast<int>(permission));
}

QString accessLevelLabel(const QList<AccessLevelOption>& options, AccessLevel level)
{
    for (const AccessLevelOption& option : options) {
        if (option.level == level)
            return option.label.value_or(accessLevelDefaultLabel(level));
    }
    return accessLevelDefaultLabel(level);
}

} // namespace tolvik
