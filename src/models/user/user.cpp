#include "models/user/user.h"

namespace tolvik {

User User::copyWith(std::optional<QString> newEmail, std::optional<QStringList> newPhoneNumbers) const
{
    User copy = *this;
    if (newEmail)
        copy.email = std::move(*newEmail);
    if (newPhoneNumbers)
        copy.phoneNumbers = std::move(*newPhoneNumbers);
    return copy;
}

} // namespace tolvik
