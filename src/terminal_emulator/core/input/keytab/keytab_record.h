#pragma once

#include "terminal_emulator/core/input/keytab/keytab_escape.h"
#include "terminal_emulator/core/input/terminal_key.h"

#include <QString>

#include <optional>

namespace tolvik::term {

// One keyboard table row: a key, its conditions (true "+", false "-", none when not stated) and
// the action.
struct KeytabRecord
{
    QString keyName;
    TerminalKey key = TerminalKey::escape;
    KeytabAction action;
    std::optional<bool> alt;
    std::optional<bool> ctrl;
    std::optional<bool> shift;
    std::optional<bool> anyModifier;
    std::optional<bool> ansi;
    std::optional<bool> appScreen;
    std::optional<bool> keyPad;
    std::optional<bool> appCursorKeys;
    std::optional<bool> appKeyPad;
    std::optional<bool> newLine;
    std::optional<bool> macos;

    QString toString() const;
};

} // namespace tolvik::term
