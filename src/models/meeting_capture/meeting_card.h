#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One choice in a card's option menu.
struct CardOption
{
    QString id;
    QString label;
    bool checked = false;

    bool operator==(const CardOption&) const = default;
};

size_t qHash(const CardOption& option, size_t seed = 0);

// One option menu of a card: "workspace" or "room".
struct CardPick
{
    QString key;
    QString label;
    QList<CardOption> options;

    bool operator==(const CardPick&) const = default;
};

struct CardAction
{
    QString id;
    QString label;
    bool primary = false;

    bool operator==(const CardAction&) const = default;
};

// A card the host draws outside the app window, as the host is told it.
struct MeetingCard
{
    QString id; // "<kind>:<subject id>"
    QString title;
    QString body;
    std::optional<QString> link;
    QList<CardPick> picks;
    QList<CardAction> actions;
    std::optional<CardAction> aside;
    std::optional<qint64> closeAfterMs;

    // The part of the id before its first colon.
    QString kind() const { return kindOf(id); }
    static QString kindOf(const QString& cardId);

    // The host's map: "id", "title", "body", "link" when set, "picks", "actions", "aside" when set,
    // "closeAfterSeconds" when set.
    Json toMap() const;
    // The host side's reading of a card map; none without a text "id". Lenient about the rest.
    static std::optional<MeetingCard> fromMap(const Json& map);

    bool operator==(const MeetingCard&) const = default;
};

} // namespace tolvik
