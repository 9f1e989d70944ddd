#pragma once

#include <QString>

namespace tolvik::term {

// The fixed sequences the terminal sends back to the program.
namespace EscapeEmitter {

// The pasted text loses any start or end marker of its own: an end marker inside would end the
// paste early and run the rest as typed commands.
inline QString bracketedPaste(const QString& text)
{
    const QString start = QChar(0x1b) + QStringLiteral("[200~");
    const QString end = QChar(0x1b) + QStringLiteral("[201~");
    QString body = text;
    // Removing one marker can join the pieces of another ("\x1b[20\x1b[201~1~"), so repeat.
    for (qsizetype before = -1; before != body.size();) {
        before = body.size();
        body.remove(start);
        body.remove(end);
    }
    return start + body + end;
}

// 1-based row and column.
inline QString cursorPosition(int x, int y)
{
    return QChar(0x1b) + QLatin1Char('[') + QString::number(y) + QLatin1Char(';') + QString::number(x)
        + QLatin1Char('R');
}

inline QString size(int rows, int columns)
{
    return QChar(0x1b) + QStringLiteral("[8;") + QString::number(rows) + QLatin1Char(';') + QString::number(columns)
        + QLatin1Char('t');
}

} // namespace EscapeEmitter

} // namespace tolvik::term
