#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A typed e-mail address that may be offered as a new guest: the text trimmed
// and lower-cased when it is an address not already among `known` (each known
// one compared trimmed and lower-cased; absent ones ignored); otherwise none.
std::optional<QString> typedGuestAddress(const QString& typed, const QList<std::optional<QString>>& known);

} // namespace tolvik
