#include "core/computers/terminal_text_search.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

namespace {

void appendCodePoint(TerminalLine& line, char32_t codePoint, term::CellOffset cell, int width)
{
    const QString unit = QString::fromUcs4(&codePoint, 1);
    for (const QChar c : unit) {
        line.text.append(c);
        line.cells.push_back(cell);
        line.widths.push_back(width);
    }
}

TerminalLine joinTerminalRows(const term::Buffer& buffer, int first, int last)
{
    TerminalLine line;
    const term::LineRing& lines = buffer.lines();
    for (int row = first; row <= last; ++row) {
        const term::BufferLine& cells = lines[row];
        const int end = row == last ? cells.getTrimmedLength() : cells.length();
        for (int x = 0; x < end; ++x) {
            const term::CellOffset at{x, row};
            const char32_t codePoint = cells.codePoint(x);
            if (codePoint != 0) {
                const int width = cells.cellWidth(x) == 2 ? 2 : 1;
                appendCodePoint(line, codePoint, at, width);
                if (const std::optional<std::u32string> combining = cells.getCombining(x))
                    for (const char32_t mark : *combining)
                        appendCodePoint(line, mark, at, width);
            } else if (x == 0 || cells.cellWidth(x - 1) != 2) {
                appendCodePoint(line, U' ', at, 1);
            }
        }
    }
    return line;
}

QString trimTerminalUrl(QString link)
{
    while (!link.isEmpty()) {
        const QChar last = link.back();
        if (QStringLiteral(".,;:!?").contains(last)) {
            link.chop(1);
            continue;
        }
        QChar opening;
        if (last == QLatin1Char(')'))
            opening = QLatin1Char('(');
        else if (last == QLatin1Char(']'))
            opening = QLatin1Char('[');
        else if (last == QLatin1Char('}'))
            opening = QLatin1Char('{');
        else
            break;
        if (link.count(opening) >= link.count(last))
            break;
        link.chop(1);
    }
    return link;
}

} // namespace

std::vector<TerminalLine> TerminalLine::all(const term::Buffer& buffer)
{
    std::vector<TerminalLine> result;
    const term::LineRing& lines = buffer.lines();
    const int height = lines.length();
    int row = 0;
    while (row < height) {
        int last = row;
        while (last + 1 < height && lines[last + 1].isWrapped)
            ++last;
        result.push_back(joinTerminalRows(buffer, row, last));
        row = last + 1;
    }
    return result;
}

TerminalLine TerminalLine::around(const term::Buffer& buffer, int row)
{
    const term::LineRing& lines = buffer.lines();
    if (row < 0 || row >= lines.length())
        return {};
    int first = row;
    while (first > 0 && lines[first].isWrapped)
        --first;
    int last = row;
    while (last + 1 < lines.length() && lines[last + 1].isWrapped)
        ++last;
    return joinTerminalRows(buffer, first, last);
}

int TerminalLine::indexAt(term::CellOffset cell) const
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const term::CellOffset at = cells[i];
        if (at.y == cell.y && cell.x >= at.x && cell.x < at.x + widths[i])
            return int(i);
    }
    return -1;
}

std::vector<TerminalMatch> findInBuffer(const term::Buffer& buffer, const QString& query)
{
    std::vector<TerminalMatch> matches;
    if (query.isEmpty())
        return matches;
    const QString needle = query.toLower();
    for (const TerminalLine& line : TerminalLine::all(buffer)) {
        const QString lowered = line.text.toLower();
        const QString& hay = lowered.size() == line.text.size() ? lowered : line.text;
        const qsizetype n = needle.size();
        for (qsizetype i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + n)) {
            const term::CellOffset last = line.cells[std::size_t(i + n - 1)];
            matches.push_back(TerminalMatch{line.cells[std::size_t(i)],
                                            term::CellOffset{last.x + line.widths[std::size_t(i + n - 1)], last.y}});
        }
    }
    return matches;
}

std::optional<QString> urlAt(const QString& text, int index)
{
    if (index < 0)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s\"'<>`]+"));
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString link = trimTerminalUrl(match.captured());
        if (index >= match.capturedStart() && index < match.capturedStart() + link.size())
            return link;
    }
    return std::nullopt;
}

int nextFindIndex(int count, int oldCurrent, int step)
{
    if (count <= 0)
        return -1;
    if (step == 0 || oldCurrent < 0)
        return count - 1;
    const int from = std::clamp(oldCurrent, 0, count - 1);
    return ((from + step) % count + count) % count;
}

} // namespace tolvik
