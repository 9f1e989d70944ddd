#pragma once

#include <QString>

namespace tolvik::term {

// The fixed sequences the terminal sends back to the program.
namespace EscapeEmitter {

inline QString bracketedPaste(const QString& text)
{
    return QChar(0x1b) + QStringLiteral("[200~") + text + QChar(0x1b) + QStringLiteral("[201~");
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
