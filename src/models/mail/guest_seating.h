#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Who a guest seating seats: existing users and outside addresses as guests, and
// which of those users also get the room's external messages by e-mail.
struct GuestSeating
{
    QStringList userIds;
    QStringList emails;
    QStringList emailUserIds;
    bool addToEmailThread = false;
    std::optional<QString> level; // "view", "participate" or "manage"
};

} // namespace tolvik
