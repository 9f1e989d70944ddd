#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <stdexcept>

namespace tolvik {

// A user record did not have the shape its reader needs (a field of the wrong
// JSON type, a missing id, a date that is no date). No partial record is made.
class UserFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A person or assistant account as the backend describes it. Immutable by
// convention: changes go through copyWith / withIdentity.
struct User
{
    QString id;
    QString email;       // empty when the backend gives none
    QString displayName; // never empty once read through fromJson
    std::optional<QString> avatarUrl;
    QStringList phoneNumbers;
    std::optional<Instant> createdAt;
    std::optional<Instant> updatedAt;
    std::optional<QString> actorKind; // "agent" marks an assistant account
    std::optional<QString> standing;  // e.g. "outside" from the roster search
    bool isPurposeBuilt = false;
    qint64 profileVersion = 0;

    bool isAgent() const { return actorKind && *actorKind == QLatin1String("agent"); }

    // Throws UserFormatError.
    static User fromJson(const Json& json);
    // The eight keys the caches store; actor kind, standing and the purpose-built
    // flag are not written.
    Json toJson() const;

    // Each given value replaces its field; none keeps the old one (nothing can be cleared).
    User copyWith(std::optional<QString> newAvatarUrl = std::nullopt, std::optional<QString> newEmail = std::nullopt,
                  std::optional<QStringList> newPhoneNumbers = std::nullopt) const;

    // An identity update: a non-blank name replaces the old one (prettified), the
    // avatar is taken as given (none clears it) and so is the version.
    User withIdentity(const std::optional<QString>& newAvatarUrl, const std::optional<QString>& newDisplayName,
                      qint64 newProfileVersion) const;

    // Every field equal (operator== compares ids only).
    bool sameFields(const User& other) const;

    QString toString() const;

    // Records are the same account when their ids are equal.
    bool operator==(const User& other) const { return id == other.id; }

    // Out of line: copying and destroying one was compiled again in every unit that did.
    User();
    User(const User&);
    User(User&&) noexcept;
    User& operator=(const User&);
    User& operator=(User&&) noexcept;
    ~User();
};

struct UserIdHash
{
    std::size_t operator()(const User& user) const;
};

} // namespace tolvik

// Lists of these are in many units; their members compile once, in user.cpp.
extern template class QList<tolvik::User>;
