#include "widgets/people/person_identity.h"

#include "core/colors/domain_colors.h"
#include "core/colors/status_hue.h"
#include "core/text/display_names.h"
#include "widgets/people/person_directory.h"

namespace tolvik {

int personAvatarDiameter(PersonAvatarSize size)
{
    switch (size) {
    case PersonAvatarSize::xs: return 18;
    case PersonAvatarSize::sm: return 24;
    case PersonAvatarSize::md: return 32;
    case PersonAvatarSize::lg: return 40;
    case PersonAvatarSize::xl: return 88;
    }
    return 32;
}

PersonIdentity resolvePersonIdentity(const PersonDirectory* directory, const QString& name, const QString& id,
                                     const QString& avatarUrl)
{
    if (id.isEmpty() || !directory)
        return {avatarUrl, name};
    const auto user = directory->user(id);
    if (!user)
        return {avatarUrl, name};
    const QString trimmed = user->displayName.trimmed();
    return {user->avatarUrl, trimmed.isEmpty() ? name : trimmed};
}

std::optional<QString> personRoleInRoom(const PersonDirectory* directory, const QString& roomId, const QString& id)
{
    if (roomId.isEmpty() || id.isEmpty() || !directory)
        return std::nullopt;
    const auto team = directory->teamOfRoom(roomId);
    if (!team)
        return std::nullopt;
    const auto members = directory->teamMembers(*team);
    if (!members)
        return std::nullopt;
    for (const PersonTeamRole& member : *members) {
        if (member.userId == id)
            return member.role;
    }
    return std::nullopt;
}

QColor personAvatarHue(const PersonDirectory* directory, const QString& roomId, const QString& id,
                       const QString& displayName, Brightness brightness)
{
    return personAvatarHue(personRoleInRoom(directory, roomId, id), id, displayName, brightness);
}

QColor personAvatarHue(const std::optional<QString>& role, const QString& id, const QString& displayName,
                       Brightness brightness)
{
    if (role == QLatin1String("owner"))
        return statusHueColor(StatusHue::yellow, brightness);
    if (role == QLatin1String("admin"))
        return statusHueColor(StatusHue::blue, brightness);
    return colorForParticipant(id.isEmpty() ? displayName : id, brightness);
}

QString avatarInitialsText(const QString& name, bool full)
{
    if (full)
        return avatarInitials(name);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // One user-perceived letter, not half of a surrogate pair.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

} // namespace tolvik
