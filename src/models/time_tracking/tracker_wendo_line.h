#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// An approve or reject button of an assistant line in the tracker window.
struct TrackerWendoAction
{
    QString approvalId;
    QString label;
    bool approve = false;
    bool primary = false;

    // "approval_id", "label", "approve", "primary".
    Json toJson() const;
    // None without an approval id or a label.
    static std::optional<TrackerWendoAction> tryFromJson(const Json& json);

    bool operator==(const TrackerWendoAction&) const = default;
};

// One line of the tracker's assistant thread as the tracker window shows it.
struct TrackerWendoLine
{
    QString id;
    bool mine = false;
    QString text;
    QString name;
    std::optional<Instant> at;
    QList<TrackerWendoAction> actions;

    // "id", "mine", "text", "name", "at" (UTC ISO-8601, null when unknown), "actions".
    Json toJson() const;
    // None without an id; a bad action or time is left out.
    static std::optional<TrackerWendoLine> tryFromJson(const Json& json);

    bool operator==(const TrackerWendoLine&) const = default;
};

// A tracked row the user referenced in a question.
struct TrackerChip
{
    QString kind; // "app", "window" or "detail"
    std::optional<QString> ref; // "r1", given when the chip is put into the text
    QString label;
    QString appName;
    std::optional<QString> windowKey;
    QString state;
    QStringList entryIds;
    bool timed = false;
    QStringList titles;

    // "<kind>:<app>|<label>", or "<kind>:<window key>|<state>" with a window key.
    QString identity() const;
    TrackerChip withRef(const QString& newRef) const;
    Json toJson() const;
    // None unless it has a kind of the three and a label.
    static std::optional<TrackerChip> tryFromJson(const Json& json);

    bool operator==(const TrackerChip&) const = default;
};

} // namespace tolvik
