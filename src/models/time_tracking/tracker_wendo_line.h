#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The records the tracker window reads lean: a missing or odd value reads as its
// default, and only a text or number of the wrong JSON type throws RecordFormatError.

// An approve or reject button of an assistant line in the tracker window.
struct TrackerWendoAction
{
    QString approvalId;
    QString label;
    bool approve = false;
    bool primary = false;

    // "approval_id", "label", "approve", "primary".
    Json toJson() const;
    static TrackerWendoAction fromJson(const Json& json);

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

    // "id", "mine", "text", "name", "at" (UTC ISO-8601 with milliseconds, null when unknown), "actions".
    Json toJson() const;
    static TrackerWendoLine fromJson(const Json& json);

    bool operator==(const TrackerWendoLine&) const = default;
};

enum class TrackerChipKind { app, window, detail };

// "app", "window", "detail".
QString trackerChipKindName(TrackerChipKind kind);
// "TrackerChipKind.app", ...
QString trackerChipKindText(TrackerChipKind kind);

// A piece of tracked time the user referenced in a question.
struct TrackerChip
{
    QString label;
    TrackerChipKind kind = TrackerChipKind::window;
    std::optional<QString> ref; // "r1", given when the chip is put into the text
    std::optional<QString> appName;
    std::optional<QString> windowKey;
    std::optional<QString> state;
    QStringList entryIds;
    bool timed = true;
    QStringList titles;

    // "<kind>:<window key>|<state>" with a window key, else "<kind>:<app name or null>|<label>".
    QString identity() const;
    TrackerChip withRef(const QString& newRef) const;
    // "label", "kind", "ref", "app_name", "window_key", "state", "entry_ids", "timed", "titles".
    Json toJson() const;
    static TrackerChip fromJson(const Json& json);

    bool operator==(const TrackerChip&) const = default;
};

} // namespace tolvik
