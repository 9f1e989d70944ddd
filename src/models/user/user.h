#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A person or assistant account as the application knows it. Only the fields
// that the sign-in code reads and writes so far.
struct User
{
    QString id;
    QString email;
    QString displayName;
    std::optional<QString> avatarUrl;
    QStringList phoneNumbers;
    int profileVersion = 0;

    User copyWith(std::optional<QString> newEmail = std::nullopt,
                  std::optional<QStringList> newPhoneNumbers = std::nullopt) const;

    bool operator==(const User&) const = default;
};

} // namespace tolvik
