#pragma once

#include "terminal_emulator/core/input/keytab/keytab_record.h"
#include "terminal_emulator/core/input/terminal_input.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik::term {

// A keyboard table: its name and its rows in the order of the text.
class Keytab
{
public:
    // Throws TokenizeError or ParseError; no partial table is left.
    static Keytab parse(const QString& text);
    // The built-in "Default (XFree 4)" table, parsed on first use.
    static const Keytab& defaultKeytab();
    static const QString& defaultKeytabText();

    // The first row that every test passes, or none.
    const KeytabRecord* find(TerminalKey key, bool shift, bool ctrl, bool alt, bool newLine, bool appCursorKeys,
                             bool appKeyPad, bool appScreen, bool macos) const;

    QString toString() const;

    QString name;
    std::vector<KeytabRecord> records;
};

// Looks keys up in the built-in table; stateless.
struct KeytabInputHandler
{
    std::optional<QString> operator()(const TerminalKeyboardEvent& event) const;
    // Fills each "*" with the xterm modifier parameter; with no modifier down the "*" stays.
    static QString insertModifiers(const TerminalKeyboardEvent& event, QString text);
};

} // namespace tolvik::term
