#include "core/computers/terminal_snapshot.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/cursor_style.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/utils/unicode_graphemes.h"

#include <algorithm>
#include <optional>

namespace tolvik {

namespace {

using term::Buffer;
using term::BufferLine;
using term::CellData;
namespace UnicodeGraphemes = term::UnicodeGraphemes;

const QString kEscText(QChar(0x1b));

void appendColor(QString& parts, std::uint32_t color, int base, int bright, int extended)
{
    namespace C = term::CellColor;
    const std::uint32_t kind = color & C::kindMask;
    const std::uint32_t value = color & C::valueMask;
    if (kind == C::kNamed) {
        parts += u';' + QString::number(value < 8 ? base + int(value) : bright + int(value) - 8);
    } else if (kind == C::kPalette) {
        parts += QStringLiteral(";%1;5;%2").arg(extended).arg(value);
    } else if (kind == C::kRgb) {
        parts += QStringLiteral(";%1;2;%2;%3;%4").arg(extended).arg((value >> 16) & 0xff).arg((value >> 8) & 0xff).arg(value & 0xff);
    }
}

void appendCodePoint(QString& out, char32_t c)
{
    if (c <= 0xFFFF) {
        out += QChar(char16_t(c));
    } else {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    }
}

QString sgrOf(const CellData& cell)
{
    namespace A = term::CellAttr;
    QString parts = QStringLiteral("0");
    const std::pair<std::uint32_t, char> flags[] = {
        {A::bold, '1'},    {A::faint, '2'},     {A::italic, '3'},    {A::underline, '4'},
        {A::blink, '5'},   {A::inverse, '7'},   {A::invisible, '8'}, {A::strikethrough, '9'},
    };
    for (const auto& [bit, digit] : flags) {
        if (cell.attrs & bit)
            parts += u';' + QChar(digit);
    }
    appendColor(parts, cell.foreground, 30, 90, 38);
    appendColor(parts, cell.background, 40, 100, 48);
    return kEscText + u'[' + parts + u'm';
}

void writeLine(QString& out, const BufferLine& line, int columns, bool nextIsWrapped)
{
    const int n = std::min(line.length(), nextIsWrapped ? columns : line.getTrimmedLength(columns));
    struct Style
    {
        std::uint32_t foreground, background, attrs;
        bool operator==(const Style&) const = default;
    };
    std::optional<Style> written;
    std::uint32_t joining = 0;
    for (int x = 0; x < n; ++x) {
        const CellData cell = line.cell(x);
        const bool wideTail = x >= 1 && line.cellWidth(x - 1) == 2;
        if (wideTail && cell.codePoint() == 0)
            continue;
        const Style style{cell.foreground, cell.background, cell.attrs};
        if (!written || *written != style) {
            out += sgrOf(cell);
            joining = 0;
        }
        if (wideTail) {
            // The wide character left of it was partly overwritten: place this one by column.
            out += kEscText + QStringLiteral("[%1G").arg(x + 1);
            joining = 0;
        }
        const char32_t base = cell.codePoint() == 0 ? U' ' : cell.codePoint();
        if (joining != 0 && UnicodeGraphemes::joined(UnicodeGraphemes::charProperties(base, joining))) {
            // An escape between them keeps the reader from merging this cell into the previous one.
            out += sgrOf(cell);
            joining = 0;
        }
        appendCodePoint(out, base);
        joining = UnicodeGraphemes::charProperties(base, joining);
        if (cell.codePoint() != 0 && line.hasExtras()) {
            if (const std::optional<std::u32string> combining = line.getCombining(x)) {
                for (char32_t c : *combining) {
                    appendCodePoint(out, c);
                    joining = UnicodeGraphemes::charProperties(c, joining);
                }
            }
        }
        written = style;
    }
    if (written)
        out += kEscText + QStringLiteral("[0m");
}

void writeLines(QString& out, const Buffer& buffer, int columns)
{
    const auto& lines = buffer.lines();
    for (int i = 0; i < lines.length(); ++i) {
        const BufferLine& line = lines[i];
        if (i > 0 && !line.isWrapped)
            out += QStringLiteral("\r\n");
        const bool nextIsWrapped = i + 1 < lines.length() && lines[i + 1].isWrapped;
        writeLine(out, line, columns, nextIsWrapped);
    }
}

int mouseModeNumber(term::MouseMode mode)
{
    switch (mode) {
    case term::MouseMode::clickOnly:
        return 9;
    case term::MouseMode::upDownScroll:
        return 1000;
    case term::MouseMode::upDownScrollDrag:
        return 1002;
    case term::MouseMode::upDownScrollMove:
        return 1003;
    case term::MouseMode::none:
        break;
    }
    return 0;
}

} // namespace

QString serializeTerminal(const term::Terminal& terminal)
{
    const int columns = terminal.columns();
    QString out;
    out.reserve(qsizetype(terminal.mainBuffer().height()) * (columns / 2 + 8));
    writeLines(out, terminal.mainBuffer(), columns);
    if (terminal.isUsingAltBuffer()) {
        out += kEscText + QStringLiteral("[?1049h") + kEscText + QStringLiteral("[H") + kEscText + QStringLiteral("[2J");
        writeLines(out, terminal.altBuffer(), columns);
    }
    const Buffer& active = terminal.buffer();
    const int column = std::clamp(active.cursorX(), 0, columns - 1);
    out += kEscText + QStringLiteral("[0m") + kEscText + QStringLiteral("[%1;%2H").arg(active.cursorY() + 1).arg(column + 1);

    const term::TerminalModes& modes = terminal.modes;
    if (!modes.cursorVisible)
        out += kEscText + QStringLiteral("[?25l");
    if (modes.bracketedPaste)
        out += kEscText + QStringLiteral("[?2004h");
    if (modes.cursorKeys)
        out += kEscText + QStringLiteral("[?1h");
    if (modes.appKeypad)
        out += kEscText + u'=';
    if (modes.reportFocus)
        out += kEscText + QStringLiteral("[?1004h");
    if (const int mouse = mouseModeNumber(modes.mouse))
        out += kEscText + QStringLiteral("[?%1h").arg(mouse);
    switch (modes.mouseReport) {
    case term::MouseReportMode::utf:
        out += kEscText + QStringLiteral("[?1005h");
        break;
    case term::MouseReportMode::sgr:
        out += kEscText + QStringLiteral("[?1006h");
        break;
    case term::MouseReportMode::urxvt:
        out += kEscText + QStringLiteral("[?1015h");
        break;
    case term::MouseReportMode::normal:
        break;
    }
    return out;
}

bool endsCleanly(const QByteArray& bytes)
{
    const auto byte = [&bytes](qsizetype i) { return std::uint8_t(bytes[i]); };
    qsizetype i = bytes.size() - 1;
    int continuation = 0;
    while (i >= 0 && continuation < 3 && (byte(i) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i >= 0 && byte(i) >= 0xC0) {
        const int needed = byte(i) >= 0xF0 ? 3 : byte(i) >= 0xE0 ? 2 : 1;
        if (needed > continuation)
            return false;
    }
    const qsizetype escAt = bytes.lastIndexOf('\x1b');
    if (escAt < 0)
        return true;
    const QByteArray tail = bytes.mid(escAt + 1);
    if (tail.isEmpty())
        return false;
    const std::uint8_t first = std::uint8_t(tail[0]);
    const auto anyIn = [&tail](qsizetype from, int lo, int hi) {
        for (qsizetype k = from; k < tail.size(); ++k) {
            const std::uint8_t c = std::uint8_t(tail[k]);
            if (c >= lo && c <= hi)
                return true;
        }
        return false;
    };
    if (first == '[')
        return anyIn(1, 64, 126);
    if (first == ']' || first == 'P' || first == 'X' || first == '^' || first == '_')
        return tail.contains('\x07');
    if (first >= 32 && first <= 47)
        return anyIn(1, 48, 126);
    return true;
}

} // namespace tolvik
