#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One gate of a stage. The decisions this app sends are "waived" and "vetoed"; every other
// state comes from the backend and is shown as it is.
struct GateView
{
    QString key; // "gate_key"
    QString kind;
    QString state;
    std::optional<Instant> decidedAt;

    bool isVetoed() const { return state == QLatin1String("vetoed"); }

    // Never fails; a wrong type reads as the default.
    static GateView fromJson(const Json& value);
    // "gate_key", "kind", "state", "decided_at".
    Json toJson() const;
    bool operator==(const GateView&) const = default;
};

// The gates of a subject in one pipeline.
struct GateState
{
    QString verdict;
    QStringList holding; // what holds the subject now
    QList<GateView> gates;

    // Never fails; gates that are not objects are dropped.
    static GateState fromJson(const Json& value);
    // "verdict", "holding", "gates".
    Json toJson() const;
    bool operator==(const GateState&) const = default;
};

} // namespace tolvik
