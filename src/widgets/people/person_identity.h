#pragma once

#include "core/theme/brightness.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tolvik {

class PersonDirectory;

// Avatar sizes, smallest first.
enum class PersonAvatarSize { xs, sm, md, lg, xl };

// 18, 24, 32, 40 and 88 points; the same at every window width.
int personAvatarDiameter(PersonAvatarSize size);

// The photo address and name to show for a person.
struct PersonIdentity
{
    QString photoUrl;
    QString displayName;
    bool operator==(const PersonIdentity&) const = default;
};

// Without an id or a directory, or when the directory does not know the id, the given values.
// Otherwise the cached user's photo address (even an empty one: a removed photo
// stays removed although the caller passed an old address) and trimmed display
// name, falling back to `name` when that is blank.
PersonIdentity resolvePersonIdentity(const PersonDirectory* directory, const QString& name, const QString& id,
                                     const QString& avatarUrl);

// The hue behind a person's initials: in a team's room the owner is yellow and
// an admin blue; everyone else (and every person outside a room) gets the
// stable participant hue of the id, or of the display name without an id.
QColor personAvatarHue(const PersonDirectory* directory, const QString& roomId, const QString& id,
                       const QString& displayName, Brightness brightness);
// The same for a role already looked up.
QColor personAvatarHue(const std::optional<QString>& role, const QString& id, const QString& displayName,
                       Brightness brightness);

// The role of a person in the team that owns a room; nothing when unknown.
std::optional<QString> personRoleInRoom(const PersonDirectory* directory, const QString& roomId, const QString& id);

// Initials of an avatar: up to two (`full`) or the first character of the
// trimmed name in upper case; "?" when there is nothing to show.
QString avatarInitialsText(const QString& name, bool full);

} // namespace tolvik
