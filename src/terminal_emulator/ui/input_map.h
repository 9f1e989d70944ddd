#pragma once

#include "terminal_emulator/core/input/terminal_key.h"

#include <QString>
#include <QtCore/qnamespace.h>

#include <optional>

namespace tolvik::term {

// The terminal key of a toolkit key (a Qt::Key value); with the keypad modifier, digits, operators
// and Enter name the numeric keypad's keys. None for a key the terminal does not name.
std::optional<TerminalKey> keyToTerminalKey(int qtKey, Qt::KeyboardModifiers modifiers = {});

// The key a single typed character stands for ("a" and "A" are keyA); none for other lengths.
std::optional<TerminalKey> charToTerminalKey(const QString& text);

} // namespace tolvik::term
