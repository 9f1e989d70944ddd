#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

enum class CycleStatus { upcoming, active, cooldown, completed };

// One repeating time box of a workspace. The least of the record: the fields the task rows and
// the picker read.
struct Cycle
{
    QString id;
    QString teamId;
    qint64 number = 0;
    std::optional<QString> name;
    CycleStatus status = CycleStatus::upcoming;

    // None unless an object with a text "id"; an unknown status reads as upcoming.
    static std::optional<Cycle> fromJson(const Json& value);
    // The trimmed name when that leaves text, else "Cycle " and the number.
    QString label() const;
    bool operator==(const Cycle&) const = default;
};

// The cycles a picker offers, in list order: the active and upcoming ones.
QList<Cycle> offeredCycles(const QList<Cycle>& cycles);
// The first cycle of that id, whatever its status.
std::optional<Cycle> cycleById(const QList<Cycle>& cycles, const std::optional<QString>& id);

} // namespace tolvik
