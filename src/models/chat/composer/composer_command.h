#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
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

enum class ComposerCommandsPhase { loading, failed, loaded };

struct ComposerCommandsState
{
    ComposerCommandsPhase phase = ComposerCommandsPhase::loading;
    QList<ComposerCommand> commands;
    bool operator==(const ComposerCommandsState&) const = default;
};

// The commands whose lower-cased name or summary contains the trimmed,
// lower-cased filter; every command for an empty filter. Order kept.
QList<ComposerCommand> filterComposerCommands(const QList<ComposerCommand>& commands, const QString& filter);

} // namespace tolvik
