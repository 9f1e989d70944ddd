#pragma once

#include <QString>
#include <QStringList>

namespace tolvik {

// How a person is named when only a raw name is known. A null QString stands
// for "no name".

// Never empty: "Unknown" for no or a blank name; an e-mail address shows as its
// local part (everything before the first "@", unless the "@" comes first).
QString prettyDisplayName(const QString& name);

// The first word of the trimmed name, or an empty text.
QString firstNameOf(const QString& name);

// One or two upper-case initials for an avatar, or "?". An e-mail address
// (an "@" after the first character and no white space) splits its local part
// at ".", "_", "-" and "+"; other names drop bracketed parts and split at white space.
QString avatarInitials(const QString& name);

// "a", "a and b", "a, b and c".
QString joinNames(const QStringList& names);

} // namespace tolvik
