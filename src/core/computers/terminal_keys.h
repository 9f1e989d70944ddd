#pragma once

namespace tolvik {

// The new-terminal shortcut: "T" with Command and without Control, Option or Shift, while enabled.
// `key` is the logical key (a Qt::Key value).
bool isNewTerminalKey(int key, bool option, bool enabled, bool control, bool command, bool shift);

} // namespace tolvik
