#pragma once

#include <QByteArray>
#include <QString>

namespace tolvik {

namespace term {
class Terminal;
}

// The text that rebuilds the terminal's screens, cursor and input modes when written into a fresh
// terminal of the same size: the main buffer with its scroll-back, then the alternate one if active.
QString serializeTerminal(const term::Terminal& terminal);

// Whether raw output ends where a snapshot may be taken: not inside a UTF-8 character or an
// escape sequence.
bool endsCleanly(const QByteArray& bytes);

} // namespace tolvik
