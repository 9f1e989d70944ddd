#pragma once

#include "models/embeds/embed.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The answers of the embed endpoints. Each fromJson takes an object and throws
// RecordFormatError when a key holds the wrong kind of value; list items that
// are not objects are skipped.

// The answer of every write on one embed.
struct EmbedWrite
{
    Embed embed;
    qint64 revokedSessions = 0; // a decimal is truncated
    Json changed = Json::object(); // what a dry run would change; always an object
    QString message;

    // Throws RecordFormatError without an object under "embed".
    static EmbedWrite fromJson(const Json& json);
};

struct EmbedPersonSpend
{
    std::optional<QString> name;
    std::optional<QString> company;
    double spentInr = 0;

    static EmbedPersonSpend fromJson(const Json& json);
    Json toJson() const;
};

// One embed's spending in one month, in rupees.
struct EmbedUsage
{
    QString month;
    double spentInr = 0;
    std::optional<double> capInr; // none: no monthly cap
    QList<EmbedPersonSpend> people;
    double otherPeopleInr = 0;

    static EmbedUsage fromJson(const Json& json);
    Json toJson() const;
};

// One person who talked to an embed on a website.
struct EmbedEndUser
{
    QString actorId; // unique within the embed
    QString externalUserId;
    std::optional<QString> displayName;
    std::optional<QString> companyName;
    bool isPreview = false;
    std::optional<QString> blockedAt;
    bool byEmail = false;
    bool emailShared = false;
    bool linked = false;
    QString createdAt;

    static EmbedEndUser fromJson(const Json& json);
    bool operator==(const EmbedEndUser&) const = default;
};

struct EmbedEndUsersPage
{
    QList<EmbedEndUser> items;
    std::optional<QString> nextCursor; // none: the last page

    static EmbedEndUsersPage fromJson(const Json& json);
};

// A company's embed the signed-in user's own account is linked to.
struct EmbedLink
{
    QString embedId;
    std::optional<QString> workspace;
    std::optional<QString> productName;
    std::optional<QString> companyName;
    std::optional<QString> displayName; // the user's name in that product

    static EmbedLink fromJson(const Json& json);
    // "<display name> · <company> · in <workspace>", leaving out what is none.
    QString detail() const;
    // The product name, else the company name, else "the company's product".
    QString shownName() const;
    bool operator==(const EmbedLink&) const = default;
};

} // namespace tolvik
