#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// One slash command the composer offers.
struct ComposerCommand
{
    QString name;    // the word typed after "/", never empty
    QString summary; // one line; "" when none

    // An object with a non-empty "name" (any value in its text form) whose
    // "available" is not false; anything else gives none.
    static std::optional<ComposerCommand> fromJson(const Json& value);
    // {"name", "summary"}
    Json toJson() const;

    bool operator==(const ComposerCommand&) const = default;
};

} // namespace tolvik
