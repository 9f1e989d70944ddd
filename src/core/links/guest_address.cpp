#include "core/links/guest_address.h"

#include "core/text/email_address.h"

namespace tolvik {

std::optional<QString> typedGuestAddress(const QString& typed, const QList<std::optional<QString>>& known)
{
    const QString address = typed.trimmed().toLower();
    if (address.isEmpty() || !isEmailAddress(address))
        return std::nullopt;
    for (const std::optional<QString>& other : known) {
        if (other && other->trimmed().toLower() == address)
            return std::nullopt;
    }
    return address;
}

} // namespace tolvik
