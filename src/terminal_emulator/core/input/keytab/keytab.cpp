#include "terminal_emulator/core/input/keytab/keytab.h"

#include "terminal_emulator/core/input/keytab/keytab_parse.h"
#include "terminal_emulator/core/input/keytab/keytab_token.h"
#include "terminal_emulator/core/terminal.h"

namespace tolvik::term {

namespace {

bool passes(const std::optional<bool>& condition, bool value)
{
    return !condition || *condition == value;
}

} // namespace

Keytab Keytab::parse(const QString& text)
{
    KeytabParser parser;
    parser.addTokens(tokenizeKeytab(text));
    Keytab table;
    table.name = std::move(parser.name);
    table.records = std::move(parser.records);
    return table;
}

const Keytab& Keytab::defaultKeytab()
{
    // Key presses come on the interface thread only; the static's own guard is all it needs.
    static const Keytab table = parse(defaultKeytabText());
    return table;
}

const KeytabRecord* Keytab::find(TerminalKey key, bool shift, bool ctrl, bool alt, bool newLine, bool appCursorKeys,
                                 bool appKeyPad, bool appScreen, bool macos) const
{
    const bool anyDown = shift || ctrl || alt;
    for (const KeytabRecord& row : records) {
        if (row.key != key)
            continue;
        if (row.anyModifier) {
            if (*row.anyModifier != anyDown)
                continue;
        } else if (!passes(row.alt, alt) || !passes(row.ctrl, ctrl) || !passes(row.shift, shift)) {
            continue;
        }
        if (!passes(row.newLine, newLine) || !passes(row.appCursorKeys, appCursorKeys)
            || !passes(row.appKeyPad, appKeyPad) || !passes(row.appScreen, appScreen) || !passes(row.macos, macos))
            continue;
        // Key events carry no keypad flag, and the terminal always works in ANSI mode.
        if (row.keyPad.value_or(false) || !row.ansi.value_or(true))
            continue;
        return &row;
    }
    return nullptr;
}

QString Keytab::toString() const
{
    QString out = QStringLiteral("keyboard \"%1\"\n").arg(name);
    for (const KeytabRecord& row : records)
        out += row.toString() + u'\n';
    return out;
}

std::optional<QString> KeytabInputHandler::operator()(const TerminalKeyboardEvent& event) const
{
    const TerminalModes& modes = event.state.modes;
    const KeytabRecord* row = Keytab::defaultKeytab().find(event.key, event.shift, event.ctrl, event.alt,
                                                           modes.lineFeed, modes.cursorKeys, modes.appKeypad,
                                                           event.altBuffer,
                                                           event.platform == TerminalTargetPlatform::macOS);
    if (!row)
        return std::nullopt;
    return insertModifiers(event, row->action.unescapedValue());
}

QString KeytabInputHandler::insertModifiers(const TerminalKeyboardEvent& event, QString text)
{
    const int modifier = 1 + (event.shift ? 1 : 0) + (event.alt ? 2 : 0) + (event.ctrl ? 4 : 0);
    if (modifier > 1)
        text.replace(u'*', QString::number(modifier));
    return text;
}

const QString& Keytab::defaultKeytabText()
{
    static const QString text = QStringLiteral(R"KEYTAB(# The built-in keyboard table, xterm's XFree 4 sequences.
keyboard "Default (XFree 4)"

key Escape : "\E"

key Tab -Shift : "\t"
key Tab +Shift : "\E[Z"
key Backtab : "\E[Z"

key Return-Shift-NewLine : "\r"
key Return-Shift+NewLine : "\r\n"

key Backspace +Alt : "\x17"
key Backspace -Alt-Control : "\x7f"
key Backspace +Control-Alt : "\b"

# Arrows without modifiers; the -Ansi rows are for VT52 mode, which this terminal never enters.
key Up -Shift-Ansi : "\EA"
key Down -Shift-Ansi : "\EB"
key Right -Shift-Ansi : "\EC"
key Left -Shift-Ansi : "\ED"
key Up -AnyMod+Ansi-AppCuKeys : "\E[A"
key Down -AnyMod+Ansi-AppCuKeys : "\E[B"
key Right -AnyMod+Ansi-AppCuKeys : "\E[C"
key Left -AnyMod+Ansi-AppCuKeys : "\E[D"
key Up -AnyMod+Ansi+AppCuKeys : "\EOA"
key Down -AnyMod+Ansi+AppCuKeys : "\EOB"
key Right -AnyMod+Ansi+AppCuKeys : "\EOC"
key Left -AnyMod+Ansi+AppCuKeys : "\EOD"

key Up +AnyMod+Ansi : "\E[1;5A"
key Down +AnyMod+Ansi : "\E[1;5B"

key Right +Control-Alt-Shift+Ansi : "\E[1;5C"
key Left +Control-Alt-Shift+Ansi : "\E[1;5D"
key Right +Alt-Control-Shift-Mac+Ansi : "\E[1;5C"
key Left +Alt-Control-Shift-Mac+Ansi : "\E[1;5D"
key Right +Alt-Control-Shift+Mac+Ansi : "\Ef"
key Left +Alt-Control-Shift+Mac+Ansi : "\Eb"

key Up +Shift+AppScreen : "\E[1;*A"
key Down +Shift+AppScreen : "\E[1;*B"
key Right +Shift+AppScreen : "\E[1;*C"
key Left +Shift+AppScreen : "\E[1;*D"

# Keypad rows; key events carry no keypad flag, so these stand for completeness.
key Up +KeyPad+Ansi+AppKeyPad : "\EOx"
key Down +KeyPad+Ansi+AppKeyPad : "\EOr"
key Right +KeyPad+Ansi+AppKeyPad : "\EOv"
key Left +KeyPad+Ansi+AppKeyPad : "\EOt"
key Home +KeyPad+Ansi+AppKeyPad : "\EOw"
key End +KeyPad+Ansi+AppKeyPad : "\EOq"
key Clear +KeyPad+Ansi+AppKeyPad : "\EOu"
key Enter +KeyPad+AppKeyPad : "\EOM"

key Enter -NewLine : "\r"
key Enter +NewLine : "\r\n"
key NumEnter -NewLine : "\r"
key NumEnter +NewLine : "\r\n"

key Home -AnyMod-AppCuKeys : "\E[H"
key End -AnyMod-AppCuKeys : "\E[F"
key Home -AnyMod+AppCuKeys : "\EOH"
key End -AnyMod+AppCuKeys : "\EOF"
key Home +AnyMod : "\E[1;*H"
key End +AnyMod : "\E[1;*F"

key Insert -AnyMod : "\E[2~"
key Delete -AnyMod : "\E[3~"
key Insert +AnyMod : "\E[2;*~"
key Delete +AnyMod : "\E[3;*~"

key PgUp -AnyMod : "\E[5~"
key PgDown -AnyMod : "\E[6~"
key PgUp +AnyMod : "\E[5;*~"
key PgDown +AnyMod : "\E[6;*~"

key F1 -AnyMod : "\EOP"
key F2 -AnyMod : "\EOQ"
key F3 -AnyMod : "\EOR"
key F4 -AnyMod : "\EOS"
key F5 -AnyMod : "\E[15~"
key F6 -AnyMod : "\E[17~"
key F7 -AnyMod : "\E[18~"
key F8 -AnyMod : "\E[19~"
key F9 -AnyMod : "\E[20~"
key F10 -AnyMod : "\E[21~"
key F11 -AnyMod : "\E[23~"
key F12 -AnyMod : "\E[24~"

key F1 +AnyMod : "\EO*P"
key F2 +AnyMod : "\EO*Q"
key F3 +AnyMod : "\EO*R"
key F4 +AnyMod : "\EO*S"
key F5 +AnyMod : "\E[15;*~"
key F6 +AnyMod : "\E[17;*~"
key F7 +AnyMod : "\E[18;*~"
key F8 +AnyMod : "\E[19;*~"
key F9 +AnyMod : "\E[20;*~"
key F10 +AnyMod : "\E[21;*~"
key F11 +AnyMod : "\E[23;*~"
key F12 +AnyMod : "\E[24;*~"

key Space +Control : "\x00"

# Scrolling the view; the +AnyMod rows above answer first, so these are kept for the record.
key Up +Shift-AppScreen : scrollLineUp
key PgUp +Shift-AppScreen : scrollPageUp
key Home +Shift-AppScreen : scrollUpToTop
key Down +Shift-AppScreen : scrollLineDown
key PgDown +Shift-AppScreen : scrollPageDown
key End +Shift-AppScreen : scrollDownToBottom
)KEYTAB");
    return text;
}

} // namespace tolvik::term
